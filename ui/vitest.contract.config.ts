import { defineConfig } from 'vitest/config';
import unit from './vitest.config';

// The contract suite: the page's bridge clients against the built kestrel-core
// and dev server (ctest runs it inside scripts/test-session). Kept apart from
// the unit suite, which stays fast and needs no build; the same setup otherwise.
export default defineConfig({
  ...unit,
  test: {
    environment: 'happy-dom',
    include: ['contract/**/*.contract.test.ts'],
    testTimeout: 60000,
    hookTimeout: 60000,
  },
});
