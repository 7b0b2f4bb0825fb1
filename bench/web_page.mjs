// How soon the page offers Play, how soon a link's show runs after Play, and
// how long a seek by the scrubber or a key takes to show its frame, in
// headless Chromium (WebGL2 on SwiftShader) against `scripts/serve-web`.
//
//   node bench/web_page.mjs [--site build-web/site] [--runs 3] [--seeks 105]
//
// Play offered: from the start of the page's navigation to the Play button
// enabled, on a link throttled to 10 Mbit/s (DevTools'
// Network.emulateNetworkConditions, 20 ms round trip), for the page and for
// a #t=160 link. A link's show after Play: from the click on Play to the
// first animation frame in which the show has moved past 160 s. Seeks: from
// the input event (a click on the scrubber, PageDown, PageUp, Left, Right,
// Home) to the first animation frame that shows the sought moment, while
// paused. A measurement, not a test: the figures depend on the machine.
import path from 'node:path';
import { launch, median, option, root, serve } from './web_support.mjs';

const site = option('site', path.join(root, 'build-web', 'site'));
const runs = Number(option('runs', '3'));
const seekCount = Number(option('seeks', '105'));

// Notes each input event's time and the first animation frame after it in
// which the demo time differs from the time at the input.
const WATCH = `
  window.seekTimes = [];
  const watch = (e) => {
    if (!window.Module || !Module._velloran_time) return;
    const before = Module._velloran_time(), at = e.timeStamp;
    const poll = () => {
      if (Module._velloran_time() !== before) window.seekTimes.push(performance.now() - at);
      else requestAnimationFrame(poll);
    };
    requestAnimationFrame(poll);
  };
  window.addEventListener('keydown', watch, true);
  // Before the page's own pointerdown, which seeks at once.
  window.addEventListener('pointerdown', watch, true);
`;

async function readyTimes(browser, base, hash) {
  const times = [];
  for (let i = 0; i < runs; i++) {
    const context = await browser.newContext();
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    await cdp.send('Network.enable');
    await cdp.send('Network.emulateNetworkConditions', { offline: false, latency: 20,
      downloadThroughput: 10e6 / 8, uploadThroughput: 10e6 / 8 });
    await page.goto(base + 'index.html' + hash);
    await page.locator('#play:enabled').waitFor({ timeout: 120e3 });
    times.push(await page.evaluate(() => performance.now()));
    await context.close();
  }
  return times;
}

async function linkTimes(browser, base) {
  const times = [];
  for (let i = 0; i < runs + 2; i++) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
    const page = await context.newPage();
    await page.goto(base + 'index.html#t=160');
    await page.locator('#play:enabled').waitFor({ timeout: 120e3 });
    await page.waitForTimeout(300);
    const box = await page.locator('#play').boundingBox();
    await page.evaluate(() => {
      window.runningAfter = new Promise((resolve) => {
        document.getElementById('play').addEventListener('click', (e) => {
          const at = e.timeStamp;
          const poll = () => {
            if (Module._velloran_showing && Module._velloran_showing() && Module._velloran_time() > 160.0001)
              resolve(performance.now() - at);
            else requestAnimationFrame(poll);
          };
          requestAnimationFrame(poll);
        }, { capture: true, once: true });
      });
    });
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    times.push(await page.evaluate(() => window.runningAfter));
    await context.close();
  }
  return times;
}

async function seekTimes(browser, base) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
  const page = await context.newPage();
  await page.addInitScript(WATCH);
  await page.goto(base + 'index.html#t=1');
  await page.locator('#play:enabled').waitFor({ timeout: 120e3 });
  await page.click('#play');
  await page.locator('#controls').waitFor({ state: 'visible', timeout: 60e3 });
  await page.waitForTimeout(1000);
  await page.locator('#canvas').focus();
  await page.keyboard.press('Space');
  await page.waitForTimeout(500);
  await page.evaluate(() => { window.seekTimes = []; });
  // A fixed mix: clicks at positions of a fixed sequence along the
  // scrubber, then the keys.
  let seed = 12345;
  const next = () => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648; };
  // Each moves the show: the arrows and window keys away from the ends.
  const keys = ['PageDown', 'ArrowRight', 'PageUp', 'ArrowLeft', 'PageDown', 'ArrowLeft', 'PageUp'];
  for (let i = 0; i < seekCount; i++) {
    if (i % 2 === 0) {
      await page.mouse.move(640, 300);
      const r = await page.locator('#scrubber').boundingBox();
      await page.mouse.click(r.x + r.width * (0.02 + 0.96 * next()), r.y + r.height / 2);
    } else {
      await page.locator('#canvas').focus();
      await page.keyboard.press(keys[(i >> 1) % keys.length]);
    }
    await page.waitForFunction((n) => window.seekTimes.length >= n, i + 1, { timeout: 5e3 }).catch(() => {});
    await page.waitForTimeout(60);
  }
  const times = await page.evaluate(() => window.seekTimes);
  if (times.length < seekCount) console.log(`(${seekCount - times.length} inputs moved nothing)`);
  await context.close();
  return times;
}

const { base, stop } = await serve(site);
const browser = await launch();
const fmt = (xs) => `median ${median(xs).toFixed(0)} ms, worst ${Math.max(...xs).toFixed(0)} ms, best ${Math.min(...xs).toFixed(0)} ms (${xs.length})`;
try {
  console.log(`site ${site}`);
  console.log(`Play offered, 10 Mbit/s: the page       ${fmt(await readyTimes(browser, base, ''))}`);
  console.log(`Play offered, 10 Mbit/s: a #t=160 link  ${fmt(await readyTimes(browser, base, '#t=160'))}`);
  console.log(`a #t=160 link's show running after Play ${fmt(await linkTimes(browser, base))}`);
  console.log(`seeks by scrubber and keys, paused      ${fmt(await seekTimes(browser, base))}`);
} finally {
  await browser.close();
  stop();
}
