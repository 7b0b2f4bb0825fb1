// Serves the site through scripts/serve-web (what `make serve` runs) on a
// free port for the whole run; the tests find it in VELLORAN_BASE.
import { spawn } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, '..', '..');

export default async function globalSetup() {
  const site = process.env.VELLORAN_SITE = path.resolve(process.env.VELLORAN_SITE || path.join(root, 'build-web', 'site'));
  const serve = process.env.VELLORAN_SERVE || path.join(root, 'scripts', 'serve-web');
  const server = spawn('python3', [serve, site, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const base = await new Promise((resolve, reject) => {
    let said = '';
    server.stdout.on('data', (d) => {
      said += d;
      const m = /http:\/\/127\.0\.0\.1:\d+\//.exec(said);
      if (m) resolve(m[0]);
    });
    server.on('exit', (code) => reject(new Error(`${serve} ended (${code}) before serving ${site}`)));
  });
  process.env.VELLORAN_BASE = base;
  return async () => { server.kill(); };
}
