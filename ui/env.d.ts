/// <reference types="vite/client" />

interface ImportMetaEnv {
  /** Public web site of the product; fixed when the interface is built. */
  readonly VITE_WEB_ORIGIN_PUBLIC?: string;
  readonly VITE_APP_URL?: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
