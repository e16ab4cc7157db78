import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';
import vue from '@vitejs/plugin-vue';

const uiDir = fileURLToPath(new URL('.', import.meta.url));
const assetsDir = fileURLToPath(new URL('../assets/', import.meta.url));
// Tables the core keeps as data files and the page reads at build time.
const coreTablesDir = fileURLToPath(new URL('../core/bank/', import.meta.url));

// The entry page and the static files live in assets/; the host serves the
// output from memory, so everything but index.html goes under /assets/ with
// hashed names and nothing needs a server.
export default defineConfig({
  root: assetsDir,
  base: '/',
  publicDir: `${assetsDir}public`,
  envDir: uiDir,
  // Keep Vite's cache and lock files out of assets/.
  cacheDir: `${uiDir}node_modules/.vite`,
  plugins: [vue()],
  resolve: { alias: { '@': `${uiDir}src` } },
  server: { fs: { allow: [uiDir, assetsDir, coreTablesDir] } },
  build: {
    outDir: `${uiDir}dist`,
    emptyOutDir: true,
    assetsDir: 'assets',
    target: 'es2022',
  },
});
