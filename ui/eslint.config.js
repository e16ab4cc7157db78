import js from '@eslint/js';
import { defineConfig } from 'eslint/config';
import prettier from 'eslint-config-prettier';
import vue from 'eslint-plugin-vue';
import globals from 'globals';
import tseslint from 'typescript-eslint';

export default defineConfig(
  { ignores: ['dist/**', 'node_modules/**'] },
  js.configs.recommended,
  tseslint.configs.recommended,
  vue.configs['flat/recommended'],
  {
    files: ['**/*.vue'],
    languageOptions: { parserOptions: { parser: tseslint.parser } },
  },
  {
    languageOptions: { globals: { ...globals.browser } },
  },
  {
    files: ['*.ts', '*.js', 'scripts/**'],
    languageOptions: { globals: { ...globals.node } },
  },
  {
    // Shipped code never reaches the test doubles, and only the bridge's typed
    // clients talk to the core or read its raw snapshots.
    files: ['src/**/*.ts', 'src/**/*.vue'],
    ignores: ['src/**/*.test.ts', 'src/testing/**', 'src/bridge/**'],
    rules: {
      'no-restricted-imports': [
        'error',
        {
          patterns: [
            { group: ['@/testing/*', '**/testing/*'], message: 'Test helpers stay in tests.' },
            {
              group: ['@/bridge/core', '**/bridge/core', '@/bridge/mirror', '**/bridge/mirror'],
              message: 'Reach the core and its snapshots through a typed client in src/bridge/.',
            },
          ],
        },
      ],
    },
  },
  {
    files: ['src/bridge/**'],
    ignores: ['src/**/*.test.ts'],
    rules: {
      'no-restricted-imports': [
        'error',
        {
          patterns: [
            { group: ['@/testing/*', '**/testing/*'], message: 'Test helpers stay in tests.' },
          ],
        },
      ],
    },
  },
  prettier,
);
