// What the browser tests share: where things are, the page's steps as a
// person takes them, and the pixel comparison with the desktop's frames.
import { expect } from '@playwright/test';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import zlib from 'node:zlib';
import { root } from './server.mjs';

export { root };
export const run = promisify(execFile);
export const build = path.resolve(process.env.VELLORAN_BUILD || path.join(root, 'build'));
export const site = () => process.env.VELLORAN_SITE;
export const base = () => process.env.VELLORAN_BASE;
export const pack = () => JSON.parse(fs.readFileSync(path.join(site(), 'data', 'pack.json'), 'utf8'));

// ---------------------------------------------------------------- the page
export async function openPage(page, address = 'index.html') {
  await page.goto(base() + address);
  await expect(page.locator('#play')).toBeEnabled({ timeout: 90000 });
}

const box = async (locator) => {
  const b = await locator.boundingBox();
  if (!b) throw new Error(`${locator} is not on screen`);
  return b;
};
export async function centre(locator, fx = 0.5, fy = 0.5) {
  const b = await box(locator);
  return { x: b.x + b.width * fx, y: b.y + b.height * fy };
}
export async function clickAt(page, locator, fx, fy) {
  const p = await centre(locator, fx, fy);
  await page.mouse.click(p.x, p.y);
}
export async function tapAt(page, locator, fx, fy) {
  const p = await centre(locator, fx, fy);
  await page.touchscreen.tap(p.x, p.y);
}

// A finger on the screen, through the DevTools protocol's touch events
// (Playwright's touchscreen only taps).
export async function touchDrag(page, from, to, steps = 8) {
  const cdp = await page.context().newCDPSession(page);
  const point = (p) => [{ x: p.x, y: p.y, id: 1 }];
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: point(from) });
  for (let i = 1; i <= steps; i++) {
    const p = { x: from.x + (to.x - from.x) * i / steps, y: from.y + (to.y - from.y) * i / steps };
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: point(p) });
    await page.waitForTimeout(40);
  }
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await cdp.detach();
}

// Play pressed (by mouse, or a tap), and the show under way with its bar.
export async function play(page, how = 'click') {
  if (how === 'tap') await tapAt(page, page.locator('#play'));
  else await clickAt(page, page.locator('#play'));
  await expect(page.locator('#controls')).toBeVisible({ timeout: 60000 });
}

// What a person sees: the play/pause button's name, the time on the bar.
export const toggleName = (page) => page.locator('#toggle').getAttribute('aria-label');
export async function expectPaused(page, paused) {
  await expect(page.locator('#toggle')).toHaveAttribute('aria-label', paused ? 'Play' : 'Pause');
}
export async function shownSeconds(page) {
  return Number(await page.locator('#scrubber').getAttribute('aria-valuenow'));
}
// The exact demo time the player is at (the time the last seek asked for,
// while its frame is shown; else the frame's), for the checks that need
// more than the bar's whole seconds.
export const demoTime = (page) => page.evaluate(() => Module._velloran_time());
export const showState = (page) => page.evaluate(() => Module._velloran_state());

// The tab hidden, and shown again: Playwright keeps its pages visible, so
// the page's lifecycle is emulated as the browser signals it (the state
// and a visibilitychange event). -> what `probe` read right after the
// event, before anything else ran.
export function setTabHidden(page, hidden, probe = '') {
  return page.evaluate(([hidden, probe]) => {
    if (hidden) {
      Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
      Object.defineProperty(document, 'hidden', { value: true, configurable: true });
    } else {
      delete document.visibilityState;
      delete document.hidden;
    }
    document.dispatchEvent(new Event('visibilitychange'));
    return probe ? (0, eval)(probe) : null;
  }, [hidden, probe]);
}

// Another page of the browser brought to the front: this one loses the
// focus (a real window blur, with Playwright's focus emulation off).
export async function focusElsewhere(page) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Emulation.setFocusEmulationEnabled', { enabled: false });
  const other = await page.context().newPage();
  await other.bringToFront();
  return other;
}

export async function canvasShot(page) {
  return page.locator('#canvas').screenshot();
}

// ---------------------------------------------------------------- PNG
// 8-bit RGB or RGBA, not interlaced -> {width, height, rgb}.
export function readPng(data) {
  if (data.readUInt32BE(0) !== 0x89504e47) throw new Error('not a PNG file');
  let pos = 8, width = 0, height = 0, channels = 3;
  const idat = [];
  while (pos < data.length) {
    const length = data.readUInt32BE(pos);
    const kind = data.toString('latin1', pos + 4, pos + 8);
    const chunk = data.subarray(pos + 8, pos + 8 + length);
    if (kind === 'IHDR') {
      width = chunk.readUInt32BE(0);
      height = chunk.readUInt32BE(4);
      if (chunk[8] !== 8 || (chunk[9] !== 2 && chunk[9] !== 6) || chunk[12])
        throw new Error('only 8-bit RGB(A) PNG files are read here');
      channels = chunk[9] === 2 ? 3 : 4;
    } else if (kind === 'IDAT') {
      idat.push(chunk);
    }
    pos += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const out = Buffer.alloc(width * height * 3);
  let prev = Buffer.alloc(stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? line[i - channels] : 0;
      const b = prev[i];
      const c = i >= channels ? prev[i - channels] : 0;
      let add = 0;
      if (filter === 1) add = a;
      else if (filter === 2) add = b;
      else if (filter === 3) add = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        add = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[i] = (line[i] + add) & 0xff;
    }
    for (let x = 0; x < width; x++)
      for (let k = 0; k < 3; k++) out[(y * width + x) * 3 + k] = line[x * channels + k];
    prev = line;
  }
  return { width, height, rgb: out };
}

// ---------------------------------------------------------------- frames
// How far the browser's frame may stray from the desktop's. The desktop
// renders with Mesa's llvmpipe, the browser with SwiftShader: two
// rasterizers that share the fill rule, pixel centres and single-precision
// vertex arithmetic, but not their colour arithmetic (8-bit fixed point
// against floating point), so a filtered, modulated or blended pixel may be
// off by a step or two of 255, and one under many additive blends (comet
// sprites) by their sum; a sample within rounding of an edge may land on
// the other side. So each window bounds: `share` of pixels beyond NEAR,
// the `worst` channel difference of any pixel, and the `mean` absolute
// channel difference. A fault of the port (a channel order, a half-pixel
// shift, a missing draw) moves far more pixels than these bounds allow.
export const NEAR = 2;
export const FRAME_CASES = [
  { name: '2d-smoke-warp', time: 20, share: 0.04, worst: 255, mean: 1.25 },
  { name: 'metaballs', time: 45, share: 0.01, worst: 64, mean: 1.0 },
  { name: 'fusion', time: 105, share: 0.01, worst: 255, mean: 1.0 },
  { name: 'comets', time: 160, share: 0.06, worst: 16, mean: 1.5 },
];

export function compare(a, b) {
  const pixels = a.length / 3;
  let worst = 0, differing = 0, beyond = 0, total = 0;
  for (let i = 0; i < pixels; i++) {
    const d0 = Math.abs(a[3 * i] - b[3 * i]), d1 = Math.abs(a[3 * i + 1] - b[3 * i + 1]),
          d2 = Math.abs(a[3 * i + 2] - b[3 * i + 2]);
    const d = Math.max(d0, d1, d2);
    if (d) {
      differing++;
      total += d0 + d1 + d2;
      if (d > worst) worst = d;
      if (d > NEAR) beyond++;
    }
  }
  return { worst, differing, beyond, mean: total / (3 * pixels), pixels };
}
export const within = (st, c) => st.beyond <= c.share * st.pixels && st.worst <= c.worst && st.mean <= c.mean;
export const describe = (st, c) =>
  `beyond ${NEAR}: ${(100 * st.beyond / st.pixels).toFixed(2)} % (bound ${100 * c.share} %), ` +
  `worst ${st.worst} (bound ${c.worst}), mean ${st.mean.toFixed(3)} (bound ${c.mean})`;

// The desktop's frame at demo time t, from velloran-capture on the same
// virtual clock.
export async function desktopFrame(t, fps, out) {
  const args = ['--frame', String(t), '--data', path.join(build, 'data'), '--out', out, '--quiet'];
  if (fps) args.push('--fps', String(fps));
  await run(path.join(build, 'tools', 'capture', 'velloran-capture'), args,
            { env: { ...process.env, SDL_VIDEODRIVER: 'offscreen', SDL_AUDIODRIVER: 'dummy' } });
  return readPng(fs.readFileSync(out));
}

// The frames the page handed over (frame mode, or a link's first frame).
export async function pageFrames(page) {
  const frames = await page.evaluate(() => window.velloranFrames.map((f) => {
    let s = '';
    for (let k = 0; k < f.rgb.length; k += 32768) s += String.fromCharCode.apply(null, f.rgb.subarray(k, k + 32768));
    return { time: f.time, width: f.width, height: f.height, rgb: btoa(s), at: f.at };
  }));
  return frames.map((f) => ({ ...f, rgb: Buffer.from(f.rgb, 'base64') }));
}

// ---------------------------------------------------------------- axe
export async function audit(page, state) {
  await page.addScriptTag({ path: path.join(path.dirname(new URL(import.meta.url).pathname), 'node_modules', 'axe-core', 'axe.min.js') });
  const result = await page.evaluate(() => window.axe.run(document, { resultTypes: ['violations'] }));
  const bad = result.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical');
  expect(bad.map((v) => `${state}: ${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`)).toEqual([]);
}
