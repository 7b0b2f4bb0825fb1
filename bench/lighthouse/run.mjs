// Lighthouse (npm) against the site as `make serve` sends it, in Debian's
// Chromium, in both of its presets (mobile, the default, and desktop).
//
//   (cd bench/lighthouse && npm ci) && node bench/lighthouse/run.mjs [--site build-web/site] [--out DIR]
//
// Prints each category's score per preset, and with --out writes the
// reports (HTML) there. Exits 1 when accessibility, best practices or SEO
// is below 100. A measurement kept out of `make test`: its packages (about
// 200, 185 MB) would weigh on every CI run, where axe-core, which
// Lighthouse's accessibility audits come from, already audits each state of
// the page.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import lighthouse from 'lighthouse';
import desktopConfig from 'lighthouse/core/config/desktop-config.js';
import * as chromeLauncher from 'chrome-launcher';
import { option, root, serve } from '../web_support.mjs';

const site = option('site', path.join(root, 'build-web', 'site'));
const out = option('out', null);
const chromePath = process.env.VELLORAN_CHROMIUM ||
  execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();

const { base, stop } = await serve(site);
const flags = ['--headless=new', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--mute-audio',
               '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'];
if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');
let failed = false;
try {
  for (const [preset, config] of [['mobile', undefined], ['desktop', desktopConfig]]) {
    const chrome = await chromeLauncher.launch({ chromePath, chromeFlags: flags });
    try {
      const result = await lighthouse(base, { port: chrome.port, output: 'html', logLevel: 'error' }, config);
      const scores = Object.fromEntries(Object.values(result.lhr.categories).map((c) => [c.id, Math.round(100 * c.score)]));
      console.log(`${preset}: ${Object.entries(scores).map(([k, v]) => `${k} ${v}`).join(', ')}`);
      for (const id of ['accessibility', 'best-practices', 'seo']) {
        if (scores[id] < 100) {
          failed = true;
          const audits = result.lhr.categories[id].auditRefs.map((r) => result.lhr.audits[r.id])
            .filter((a) => a.score !== null && a.score < 1).map((a) => a.id);
          console.log(`  ${id} below 100: ${audits.join(', ')}`);
        }
      }
      const perf = result.lhr.audits;
      console.log(`  first contentful paint ${perf['first-contentful-paint'].displayValue}, largest ` +
                  `${perf['largest-contentful-paint'].displayValue}, total blocking ${perf['total-blocking-time'].displayValue}, ` +
                  `layout shift ${perf['cumulative-layout-shift'].displayValue}`);
      if (out) {
        fs.mkdirSync(out, { recursive: true });
        fs.writeFileSync(path.join(out, `lighthouse-${preset}.html`), result.report);
      }
    } finally {
      await chrome.kill();
    }
  }
} finally {
  stop();
}
process.exit(failed ? 1 : 0);
