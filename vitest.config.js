import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    include: ['pages/**/*.test.js', 'tools/**/*.test.js'],
    environment: 'node',
  },
});
