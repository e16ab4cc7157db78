/** The product's public web site, fixed at build time; links under "kestrelapp://" map onto it. */
export const WEB_ORIGIN_PUBLIC = (
  import.meta.env.VITE_WEB_ORIGIN_PUBLIC || 'http://127.0.0.1:8787'
).replace(/\/+$/, '');

/** The web app, where invitation links point; fixed at build time. */
export const APP_URL = (import.meta.env.VITE_APP_URL || 'http://127.0.0.1:8787').replace(
  /\/+$/,
  '',
);

export const PRODUCT_NAME = 'Kestrel';
export const PRODUCT_DESCRIPTION = 'Kestrel — your personal JAMB tutor';
