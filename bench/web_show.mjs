// The whole show in headless Chromium (WebGL2 on SwiftShader) against the
// desktop build on Mesa's llvmpipe, timed per timeline window in the same run.
//
//   node bench/web_show.mjs --site build-web/site --bench-show build/bench/bench_show \
//        --data build/data [--fps 10]
//
// Both play every frame of the show on the virtual clock at FPS frames per
// second of demo time, headless: the page through index.html?bench (real
// milliseconds from one frame to the next, which hold the frame's drawing
// and the browser's handing of it to the canvas), the desktop through
// bench_show. Prints per window the mean milliseconds a frame of each and
// the ratio browser / desktop, then the whole show. A measurement, not a
// test: the figures depend on the machine and on what else runs on it.
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { launch, option, root, serve } from './web_support.mjs';

const site = option('site', path.join(root, 'build-web', 'site'));
const benchShow = option('bench-show', path.join(root, 'build', 'bench', 'bench_show'));
const data = option('data', path.join(root, 'build', 'data'));
const fps = Number(option('fps', '10'));

const out = execFileSync(benchShow, ['--data', data, '--fps', String(fps)],
  { encoding: 'utf8', env: { ...process.env, SDL_VIDEODRIVER: 'offscreen', SDL_AUDIODRIVER: 'dummy' } });
const desktop = [...out.matchAll(/^(.+?)\s+(\d+\.\d)-(\d+\.\d)\s+(\d+)\s+(\d+\.\d+)/gm)]
  .map((m) => ({ name: m[1].trim(), frames: Number(m[4]), mean: Number(m[5]) }));

const { base, stop } = await serve(site);
const browser = await launch();
try {
  const page = await browser.newPage();
  await page.goto(`${base}index.html?bench&fps=${fps}`);
  await page.waitForFunction(() => window.velloranReport || document.body.dataset.state === 'error', null, { timeout: 3600e3 });
  const report = await page.evaluate(() => window.velloranReport);
  if (!report) throw new Error('the page ended without a report: ' + await page.locator('#message').textContent());
  const web = report.windows;
  if (web.length !== desktop.length) throw new Error(`${desktop.length} desktop windows, ${web.length} in the browser`);
  console.log(`whole show at ${fps} fps of demo time, headless, 640 x 480`);
  console.log(`${'window'.padEnd(22)} ${'seconds'.padStart(11)} ${'frames'.padStart(6)} ${'desktop ms'.padStart(10)} ${'browser ms'.padStart(10)} ${'ratio'.padStart(6)}`);
  let webMs = 0, webFrames = 0, deskMs = 0;
  desktop.forEach((d, i) => {
    const w = web[i];
    const mean = w.frames ? w.ms / w.frames : 0;
    console.log(`${d.name.padEnd(22)} ${w.start.toFixed(1).padStart(5)}-${w.end.toFixed(1).padStart(5)} ${String(w.frames).padStart(6)} ` +
                `${d.mean.toFixed(2).padStart(10)} ${mean.toFixed(2).padStart(10)} ${(d.mean > 0 ? mean / d.mean : 0).toFixed(2).padStart(6)}`);
    webMs += w.ms; webFrames += w.frames; deskMs += d.mean * d.frames;
  });
  console.log(`whole show: desktop ${(deskMs / 1000).toFixed(1)} s, browser ${(webMs / 1000).toFixed(1)} s ` +
              `(${webFrames} frames), browser / desktop ${(webMs / deskMs).toFixed(2)}`);
} finally {
  await browser.close();
  stop();
}
