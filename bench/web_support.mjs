// What the browser measurements share: Playwright (the browser tests'
// packages, tests/web), Debian's Chromium and the site served by
// scripts/serve-web on a free port.
import { spawn, execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const require = createRequire(path.join(root, 'tests', 'web', 'package.json'));
export const { chromium } = require('@playwright/test');

export function option(name, fallback) {
  const i = process.argv.indexOf('--' + name);
  return i > 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}

export async function serve(site) {
  const server = spawn('python3', [path.join(root, 'scripts', 'serve-web'), site, '0'],
                       { stdio: ['ignore', 'pipe', 'inherit'] });
  const base = await new Promise((resolve, reject) => {
    server.stdout.on('data', (d) => { const m = /http:\/\/\S+\//.exec(String(d)); if (m) resolve(m[0]); });
    server.on('exit', (code) => reject(new Error(`serve-web ended (${code})`)));
  });
  return { base, stop: () => server.kill() };
}

export function launch() {
  const executablePath = process.env.VELLORAN_CHROMIUM ||
    execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
  return chromium.launch({ executablePath, args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader',
    '--mute-audio', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'] });
}

export const median = (xs) => { const s = [...xs].sort((a, b) => a - b); const n = s.length;
  return n % 2 ? s[(n - 1) / 2] : (s[n / 2 - 1] + s[n / 2]) / 2; };
