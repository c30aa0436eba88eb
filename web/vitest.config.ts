import { defineConfig, mergeConfig } from 'vitest/config';
import viteConfig from './vite.config';

// Two suites run by one command: page logic under jsdom, and page flows in Debian's Chromium
// against a build of the pages with a scripted native bridge.
export default mergeConfig(
  viteConfig,
  defineConfig({
    test: {
      projects: [
        {
          extends: true,
          test: { name: 'unit', environment: 'jsdom', include: ['src/**/*.test.{ts,tsx}'] },
        },
        {
          test: {
            name: 'page',
            environment: 'node',
            include: ['e2e/**/*.e2e.ts'],
            globalSetup: ['e2e/global_setup.ts'],
            testTimeout: 30_000,
            hookTimeout: 60_000,
            // A poll waits for what the page does in its own time; on a loaded machine that can take
            // seconds, and a poll given up after one second failed by chance.
            expect: { poll: { timeout: 10_000 } },
          },
        },
      ],
    },
  }),
);
