import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';
import vue from '@vitejs/plugin-vue';

const uiDir = fileURLToPath(new URL('.', import.meta.url));

// The contract suite: the page's bridge clients against the built kestrel-core
// and dev server (ctest runs it inside scripts/test-session). Kept apart from
// the unit suite, which stays fast and needs no build.
export default defineConfig({
  root: uiDir,
  plugins: [vue()],
  resolve: { alias: { '@': `${uiDir}src` } },
  test: {
    environment: 'happy-dom',
    include: ['contract/**/*.contract.test.ts'],
    testTimeout: 60000,
    hookTimeout: 60000,
  },
});
