import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';
import vue from '@vitejs/plugin-vue';

const uiDir = fileURLToPath(new URL('.', import.meta.url));

export default defineConfig({
  root: uiDir,
  plugins: [vue()],
  resolve: { alias: { '@': `${uiDir}src` } },
  test: {
    environment: 'happy-dom',
    include: ['src/**/*.test.ts'],
    restoreMocks: true,
    // The first mount in a file imports every screen; on a busy build machine that alone
    // can take several seconds.
    testTimeout: 20000,
  },
});
