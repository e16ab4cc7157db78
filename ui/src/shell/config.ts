/** The product's public web site, fixed at build time; links under "kestrelapp://" map onto it. */
export const WEB_ORIGIN_PUBLIC = (
  import.meta.env.VITE_WEB_ORIGIN_PUBLIC || 'http://127.0.0.1:8787'
).replace(/\/+$/, '');

export const PRODUCT_NAME = 'Kestrel';
export const PRODUCT_DESCRIPTION = 'Kestrel — your personal JAMB tutor';
