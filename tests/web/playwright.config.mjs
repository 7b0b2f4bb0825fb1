// The browser tests: the site of `make web`, served by scripts/serve-web,
// in Debian's Chromium (WebGL2 on SwiftShader), driven by Playwright as a
// person drives it. No browser is downloaded: VELLORAN_CHROMIUM, else
// `chromium` on the PATH.
import { defineConfig } from '@playwright/test';
import { execFileSync } from 'node:child_process';
import os from 'node:os';

function chromiumPath() {
  if (process.env.VELLORAN_CHROMIUM) return process.env.VELLORAN_CHROMIUM;
  try {
    return execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
  } catch (e) {
    throw new Error('the browser tests need Chromium: `chromium` is not on the PATH ' +
                    '(make setup installs it) and VELLORAN_CHROMIUM is not set');
  }
}

// Each page renders on the CPU; a few at a time keep their timing sane.
const workers = Math.max(1, Math.min(4, Math.floor(os.cpus().length / 3)));

export default defineConfig({
  testDir: './cases',
  timeout: 180000,
  expect: { timeout: 20000 },
  fullyParallel: true,
  workers,
  retries: 0,
  reporter: [['list'], ['./reporter.mjs']],
  globalSetup: './server.mjs',
  outputDir: process.env.VELLORAN_TEST_OUT || 'test-results',
  use: {
    viewport: { width: 1280, height: 720 },
    launchOptions: {
      executablePath: chromiumPath(),
      args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--mute-audio',
             '--disable-background-networking', '--disable-component-update', '--disable-sync',
             '--no-first-run'],
    },
  },
});
