// How soon a folder of the user's plays in the page: a copy of the build's
// pack chosen through the page's file input (Playwright's file chooser, the
// File System Access API taken away as Firefox and Safari have it), in
// headless Chromium (WebGL2 on SwiftShader) against `scripts/serve-web`.
//
//   node bench/web_folder.mjs [--site build-web/site] [--data build/data] [--runs 5]
//
// Each run is a fresh page with the program in (the button enabled). From
// the moment the folder is handed to the file chooser:
//   check      the page shows the program's verdict on the folder
//   play       Play is offered (the music opened; for a #t=160 link, the
//              show prepared at its moment)
// and from the click on Play:
//   first      the first animation frame after it (the loading screen's
//              first frame; a link's show at its moment)
//   show       the first animation frame in which the show itself runs
//              (past its loading screen, demo time above 0; a link's show
//              past 160 s)
// choose-to-frame is play + first: Play pressed as soon as it is offered.
// A measurement, not a test: the figures depend on the machine.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launch, median, option, root, serve } from './web_support.mjs';

const site = option('site', path.join(root, 'build-web', 'site'));
const data = option('data', path.join(root, 'build', 'data'));
const runs = Number(option('runs', '5'));

// A real copy (the browser shows no links inside a chosen folder).
const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'velloran-bench-folder-'));
fs.mkdirSync(path.join(folder, 'pr0n'));
for (const n of fs.readdirSync(path.join(data, 'pr0n')))
  fs.copyFileSync(path.join(data, 'pr0n', n), path.join(folder, 'pr0n', n));

async function once(browser, base, hash) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
  const page = await context.newPage();
  await page.addInitScript(() => { delete window.showDirectoryPicker; });
  await page.goto(base + 'index.html' + hash);
  await page.locator('#choose-folder:enabled').waitFor({ timeout: 120e3 });
  // The site's own pack first, so that its download does not count.
  await page.locator('#play:enabled').waitFor({ timeout: 120e3 });
  await page.evaluate(() => {
    window.folderTimes = {};
    const verdict = document.getElementById('folder-verdict');
    new MutationObserver(() => {
      if (/: .*(can play|cannot play)/.test(verdict.textContent) && !window.folderTimes.check)
        window.folderTimes.check = performance.now();
    }).observe(verdict, { childList: true, characterData: true, subtree: true });
    const play = document.getElementById('play');
    new MutationObserver(() => {
      if (window.folderTimes.check && !play.disabled && !window.folderTimes.play)
        window.folderTimes.play = performance.now();
    }).observe(play, { attributes: true, childList: true, subtree: true });
  });
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#choose-folder')]);
  const chosen = await page.evaluate(() => performance.now());
  await chooser.setFiles(folder);
  await page.waitForFunction(() => window.folderTimes.play, null, { timeout: 120e3 });
  const link = hash ? 160 : 0;
  const box = await page.locator('#play').boundingBox();
  await page.evaluate((link) => {
    window.afterPlay = new Promise((resolve) => {
      document.getElementById('play').addEventListener('click', (e) => {
        const at = e.timeStamp;
        let first = 0;
        const poll = () => {
          if (!first) first = performance.now() - at;
          if (Module._velloran_state() === 2 && Module._velloran_time() > link + 0.0001) resolve([first, performance.now() - at]);
          else requestAnimationFrame(poll);
        };
        requestAnimationFrame(poll);
      }, { capture: true, once: true });
    });
  }, link);
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  const [first, show] = await page.evaluate(() => window.afterPlay);
  const t = await page.evaluate(() => window.folderTimes);
  await context.close();
  return { check: t.check - chosen, play: t.play - chosen, first, show, frame: t.play - chosen + first };
}

const browser = await launch();
const server = await serve(site);
try {
  for (const hash of ['', '#t=160']) {
    const all = [];
    for (let i = 0; i < runs; i++) all.push(await once(browser, server.base, hash));
    const line = (k) => `${k} median ${median(all.map((r) => r[k])).toFixed(0)} ms, worst ${Math.max(...all.map((r) => r[k])).toFixed(0)} ms`;
    console.log(`folder of the pack (${runs} runs${hash ? ', a #t=160 link' : ''}): ` +
                ['check', 'play', 'first', 'show'].map(line).join('; ') + `; choose-to-frame: ${line('frame')}`);
  }
} finally {
  server.stop();
  await browser.close();
  fs.rmSync(folder, { recursive: true, force: true });
}
