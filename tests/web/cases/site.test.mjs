// The existing checks of the port on the new harness: frames against the
// desktop's, the pictures' decoders, download faults, and how the site is
// served (compression, validators, ranges).
import { test, expect } from '@playwright/test';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { FRAME_CASES, base, build, clickAt, compare, describe, desktopFrame, expectPaused, openPage,
         pack, pageFrames, play, readPng, root, run, site, within } from '../support.mjs';

const FPS = Number(process.env.VELLORAN_WEB_FPS || 5);

test('frames in four kinds of window match the desktop\'s within their bounds; the last stays on the canvas', async ({ page }) => {
  const times = FRAME_CASES.map((c) => c.time).join(',');
  await page.goto(`${base()}index.html?frame=${times}&fps=${FPS}`);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velloran-frames-'));
  const native = await Promise.all(FRAME_CASES.map((c) => desktopFrame(c.time, FPS, path.join(dir, `${c.name}.png`))));
  await expect(page.locator('body')).toHaveAttribute('data-state', 'frames-done', { timeout: 600000 });
  const frames = await pageFrames(page);
  expect(frames.length).toBe(FRAME_CASES.length);
  // The canvas keeps the last frame asked for, 1:1 at its top left corner.
  const shot = readPng(await page.screenshot());
  const last = frames[frames.length - 1];
  const shown = Buffer.alloc(last.width * last.height * 3);
  for (let y = 0; y < last.height; y++)
    shot.rgb.copy(shown, y * last.width * 3, y * shot.width * 3, (y * shot.width + last.width) * 3);
  expect(compare(last.rgb, shown).differing).toBe(0);
  FRAME_CASES.forEach((c, i) => {
    const f = frames[i], n = native[i];
    expect([f.width, f.height]).toEqual([n.width, n.height]);
    expect(f.time).toBe(c.time);
    const st = compare(n.rgb, f.rgb);
    let lit = 0;
    for (let k = 0; k < n.rgb.length; k += 3) if (n.rgb[k] || n.rgb[k + 1] || n.rgb[k + 2]) lit++;
    expect(lit, `${c.name}: the desktop frame shows something`).toBeGreaterThan(st.pixels / 20);
    console.log(`frames: ${c.name} at ${c.time} s: ${describe(st, c)}`);
    expect(within(st, c), `${c.name} at ${c.time} s: ${describe(st, c)}`).toBe(true);
    if (c.name === 'fusion') {
      // The bounds catch a port's faults: red and blue exchanged, or the
      // picture one pixel off.
      const swapped = Buffer.from(f.rgb);
      for (let k = 0; k < swapped.length; k += 3) [swapped[k], swapped[k + 2]] = [f.rgb[k + 2], f.rgb[k]];
      const moved = Buffer.concat([f.rgb.subarray(3), f.rgb.subarray(f.rgb.length - 3)]);
      expect(within(compare(n.rgb, swapped), c)).toBe(false);
      expect(within(compare(n.rgb, moved), c)).toBe(false);
    }
  });
});

test('a link #t=160 shows the frame velloran-capture writes for 160 s; Space holds it; the scrubber and the copied link name the moment', async ({ page, context }) => {
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  const c = FRAME_CASES.find((x) => x.name === 'comets');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velloran-link-'));
  const native = desktopFrame(c.time, 0, path.join(dir, 'link.png'));
  await openPage(page, `index.html#t=${c.time}`);
  await play(page);
  // The bars at full brightness from the first frame: no loading screen.
  const first = readPng(await page.locator('#canvas').screenshot());
  const n = await native;
  const [f] = await pageFrames(page);
  expect([f.width, f.height]).toEqual([n.width, n.height]);
  expect(f.time).toBeGreaterThanOrEqual(c.time);
  expect(f.time).toBeLessThan(c.time + 1 / 60 + 1e-4);
  const st = compare(n.rgb, f.rgb);
  expect(within(st, c), describe(st, c)).toBe(true);
  const barRow = (img, y) => { const r = []; for (let x = 0; x < 8; x++) r.push(img.rgb[3 * (y * img.width + Math.floor(img.width / 2) + x)]); return r; };
  const picture = { x: (first.width - first.height * 4 / 3) / 2, h: first.height };
  const topBar = (img, scale) => { let s = 0; for (let y = 2; y < 56; y += 6) s += barRow(img, Math.round(y * scale)).reduce((a, b) => a + b, 0); return s; };
  expect(Math.abs(topBar(first, picture.h / 480) - topBar(n, 1))).toBeLessThan(0.15 * topBar(n, 1) + 50);

  await page.locator('#canvas').focus();
  await page.keyboard.press('Space');
  await expectPaused(page, true);
  await page.waitForTimeout(300);
  const a = await page.locator('#canvas').screenshot();
  const shown = await page.evaluate(() => Module._velloran_time());
  await page.waitForTimeout(700);
  expect((await page.locator('#canvas').screenshot()).equals(a)).toBe(true);
  expect(await page.evaluate(() => Module._velloran_time())).toBe(shown);
  const hash = await page.evaluate(() => location.hash);
  const named = Number(hash.slice(3));
  expect(named).toBeGreaterThan(shown - 1 / 60);
  expect(named).toBeLessThanOrEqual(shown);

  // A click on the scrubber seeks there exactly, still paused.
  const r = await page.locator('#scrubber').boundingBox();
  const x = Math.round(r.x + r.width * 0.25);
  await page.mouse.click(x, r.y + r.height / 2);
  const asked = (x - r.x) / r.width * 287;
  await expect.poll(() => page.evaluate(() => Module._velloran_time())).toBeGreaterThanOrEqual(asked - 1e-3);
  const sought = await page.evaluate(() => Module._velloran_time());
  expect(sought).toBeLessThan(asked + 1 / 60 + 1e-3);
  await expectPaused(page, true);

  await clickAt(page, page.locator('#copy-link'));
  await expect(page.locator('#toast')).toHaveText('Link copied');
  const link = await page.evaluate(() => navigator.clipboard.readText());
  expect(link.startsWith(base())).toBe(true);
  const held = Number(link.split('#t=')[1]);
  expect(held).toBeGreaterThan(sought - 1 / 60);
  expect(held).toBeLessThanOrEqual(sought);
});

test('the picture decoders built for the browser give the desktop\'s pixels and faults', async () => {
  const data = path.join(build, 'data', 'pr0n');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velloran-pictures-'));
  const files = fs.readdirSync(data).filter((n) => /\.(jpg|png|gif|tga)$/i.test(n)).sort().map((n) => path.join(data, n));
  for (const n of ['loading_screen.jpg', 'grid.png', 'icons.gif']) {
    const bytes = fs.readFileSync(path.join(data, n));
    const cut = path.join(dir, 'cut-' + n);
    fs.writeFileSync(cut, bytes.subarray(0, Math.floor(bytes.length * 2 / 3)));
    files.push(cut);
  }
  const web = path.join(path.dirname(site()), 'wasm', 'picture-digest.js');
  const [a, b] = await Promise.all([run(path.join(build, 'tests', 'picture-digest'), files),
                                    run('node', [web, ...files])]);
  const la = a.stdout.trim().split('\n'), lb = b.stdout.trim().split('\n');
  expect(la.length).toBe(files.length);
  expect(lb).toEqual(la);
  expect(la.filter((l) => /: \d+x\d+/.test(l)).length).toBeGreaterThanOrEqual(files.length - 3);
});

// ---------------------------------------------------------------- faults
test('a data file the server does not have: the page names it', async ({ page }) => {
  const victim = pack().files.find((f) => f.path.endsWith('.jpg')).path;
  await page.route(`**/data/${victim}`, (r) => r.fulfill({ status: 404, body: 'Not Found' }));
  await page.goto(`${base()}index.html`);
  await expect(page.locator('body')).toHaveAttribute('data-state', 'error', { timeout: 60000 });
  await expect(page.locator('#message')).toContainText(victim);
  await expect(page.locator('#message')).toContainText('404');
});

test('a file missing from the pack: the demo\'s own message names it, under a heading that does not blame the browser', async ({ page }) => {
  const list = pack();
  const victim = list.files.find((f) => f.path.toLowerCase().endsWith('.q3d'));
  list.files = list.files.filter((f) => f !== victim);
  await page.route('**/data/pack.json', (r) => r.fulfill({ contentType: 'application/json', body: JSON.stringify(list) }));
  await page.goto(`${base()}index.html?frame=1&fps=${FPS}`);
  await expect(page.locator('body')).toHaveAttribute('data-state', 'error', { timeout: 90000 });
  expect((await page.locator('#message').textContent()).toLowerCase()).toContain(victim.path.split('/').pop().toLowerCase());
  await expect(page.locator('#status')).not.toContainText('cannot run here');
});

for (const kind of ['missing', 'truncated']) {
  test(`a ${kind} velloran.wasm is named with what is wrong`, async ({ page }) => {
    const wasm = fs.readFileSync(path.join(site(), 'velloran.wasm'));
    await page.route('**/velloran.wasm', (r) => (kind === 'missing'
      ? r.fulfill({ status: 404, body: 'Not Found' })
      : r.fulfill({ contentType: 'application/wasm', body: wasm.subarray(0, wasm.length >> 1) })));
    await page.goto(`${base()}index.html?frame=1&fps=${FPS}`);
    await expect(page.locator('body')).toHaveAttribute('data-state', 'error', { timeout: 60000 });
    const text = await page.locator('#message').textContent();
    expect(text).toContain('velloran.wasm');
    expect(text).toContain(kind === 'missing' ? '404' : 'damaged or cut short');
    expect(text).not.toContain('CompileError');
    await expect(page.locator('#status')).toHaveText('Velloran could not go on.');
  });
}

test('music the server does not have: the page says so and the show plays silently', async ({ page }) => {
  const music = pack().files.find((f) => /\.mp3$/i.test(f.path)).path;
  await page.route(`**/data/${music}`, (r) => r.fulfill({ status: 404, body: 'Not Found' }));
  await openPage(page);
  await expect(page.locator('#note')).toContainText(`data/${music}`);
  await expect(page.locator('#note')).toContainText('without sound');
  await play(page);
  await expectPaused(page, false);
});

test('opened from a file, the page says in one line that it needs a web server', async ({ page }) => {
  await page.goto('file://' + path.join(site(), 'index.html'));
  await expect(page.locator('#status')).toHaveText('Velloran needs a web server: run make serve and open the address it prints.');
  await expect(page.locator('#message')).toBeHidden();
});

test('the download: program compressed, progress in decoded megabytes, favicon and description, no console error', async ({ page }) => {
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('response', (r) => { if (r.status() >= 400) errors.push(`${r.status()} ${r.url()}`); });
  await page.addInitScript(() => {
    window.statusLog = [];
    document.addEventListener('DOMContentLoaded', () => {
      const s = document.getElementById('status');
      new MutationObserver(() => window.statusLog.push(s.textContent)).observe(s, { childList: true, characterData: true, subtree: true });
    });
  });
  await openPage(page);
  const sizes = await page.evaluate(() => Object.fromEntries(performance.getEntriesByType('resource')
    .map((e) => [new URL(e.name).pathname, [e.encodedBodySize, e.decodedBodySize]])));
  for (const p of ['/velloran.wasm', '/velloran.js']) {
    const plain = fs.statSync(path.join(site(), p)).size;
    expect(sizes[p][1]).toBe(plain);
    expect(sizes[p][0]).toBeLessThan(plain * 0.6);
  }
  const list = pack();
  const counted = list.files.filter((f) => !/\.mp3$/i.test(f.path)).concat(list.program);
  const mb = (counted.reduce((a, f) => a + f.size, 0) / 1e6).toFixed(1);
  const log = await page.evaluate(() => window.statusLog.filter((l) => l.startsWith('Downloading ')));
  expect(log[log.length - 1]).toBe(`Downloading ${mb} of ${mb} MB (${counted.length} of ${counted.length} files)`);
  expect(await page.locator('meta[name=description]').getAttribute('content')).toMatch(/^Velloran.{40,}/);
  const icon = await page.evaluate(async () => { const r = await fetch(document.querySelector('link[rel=icon]').href); return [r.status, r.headers.get('content-type')]; });
  expect(icon).toEqual([200, 'image/x-icon']);
  expect(errors).toEqual([]);
});

test('Play is offered on a 10 Mbit/s link before the music is all in', async ({ page }) => {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Network.enable');
  await cdp.send('Network.emulateNetworkConditions', { offline: false, latency: 20,
    downloadThroughput: 10e6 / 8, uploadThroughput: 10e6 / 8 });
  await openPage(page);
  const music = pack().files.find((f) => /\.mp3$/i.test(f.path));
  const got = await page.evaluate((p) => performance.getEntriesByType('resource')
    .filter((e) => e.name.endsWith(p) && e.responseEnd > 0).map((e) => e.decodedBodySize), music.path);
  expect(got.every((n) => n < music.size)).toBe(true);
});

// ---------------------------------------------------------------- hosting
function request(method, urlPath, headers = {}) {
  return new Promise((resolve, reject) => {
    const u = new URL(urlPath, base());
    const req = http.request({ host: u.hostname, port: u.port, path: u.pathname, method, headers, agent: false }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks),
                                    version: res.httpVersion }));
    });
    req.on('error', reject);
    req.end();
  });
}
const decode = (coding, body) => coding === 'br' ? zlib.brotliDecompressSync(body)
  : coding === 'gzip' ? zlib.gunzipSync(body) : body;
const VARIANTS = [['br', '.br'], ['gzip', '.gz']];

test('make-web-site\'s .br and .gz decode to the files beside them; serve-web answers each Accept-Encoding right', async () => {
  const variants = [], wrong = [];
  const walk = (d) => fs.readdirSync(d, { withFileTypes: true }).forEach((e) => {
    const p = path.join(d, e.name);
    if (e.isDirectory()) return walk(p);
    for (const [coding, suffix] of VARIANTS) {
      if (!p.endsWith(suffix)) continue;
      variants.push(path.relative(site(), p));
      if (!decode(coding, fs.readFileSync(p)).equals(fs.readFileSync(p.slice(0, -suffix.length)))) wrong.push(p);
    }
  });
  walk(site());
  for (const n of ['velloran.js', 'velloran.wasm']) for (const [, s] of VARIANTS) expect(variants).toContain(n + s);
  expect(wrong).toEqual([]);
  expect(variants.filter((v) => v.includes('.mp3'))).toEqual([]);

  const files = pack().files.map((f) => f.path);
  const packed = files.find((p) => fs.existsSync(path.join(site(), 'data', p + '.gz')));
  const plainOnly = files.find((p) => /\.mp3$/i.test(p));
  const rows = [['gzip, deflate, br', 'br'], ['gzip, deflate', 'gzip'], ['br;q=0.5, gzip;q=0.8', 'gzip'],
                ['br;q=0, *', 'gzip'], ['*', 'br'], ['identity', null], ['gzip;q=0, br;q=0', null], [null, null]];
  const failures = [];
  for (const p of ['/velloran.wasm', '/velloran.js', '/data/pack.json', '/', '/data/' + packed, '/data/' + plainOnly]) {
    const local = path.join(site(), p === '/' ? 'index.html' : p);
    const plain = fs.readFileSync(local);
    const type = (await request('HEAD', p)).headers['content-type'];
    if (p.endsWith('.wasm') && type !== 'application/wasm') failures.push(`${p}: ${type}`);
    const hasVariants = VARIANTS.some(([, s]) => fs.existsSync(local + s));
    for (const [accept, want] of rows) {
      const expected = want && fs.existsSync(local + Object.fromEntries(VARIANTS)[want]) ? want : null;
      for (const method of ['GET', 'HEAD']) {
        const r = await request(method, p, accept === null ? {} : { 'Accept-Encoding': accept });
        const coding = r.headers['content-encoding'] || null;
        const sent = coding ? local + Object.fromEntries(VARIANTS)[coding] : local;
        const problems = [];
        if (r.status !== 200) problems.push(`status ${r.status}`);
        if (coding !== expected) problems.push(`Content-Encoding ${coding}, wanted ${expected}`);
        if (r.headers['content-type'] !== type) problems.push(`Content-Type ${r.headers['content-type']}`);
        if (hasVariants && !/accept-encoding/i.test(r.headers.vary || '')) problems.push('no Vary');
        if (Number(r.headers['content-length']) !== fs.statSync(sent).size) problems.push('Content-Length');
        if (method === 'GET' && !decode(coding, r.body).equals(plain)) problems.push('bytes');
        if (method === 'HEAD' && r.body.length) problems.push('HEAD with a body');
        if (problems.length) failures.push(`${method} ${p} [${accept}]: ${problems.join(', ')}`);
      }
    }
  }
  expect(failures).toEqual([]);
});

test('serve-web speaks HTTP/1.1, sends Cache-Control and validators, and answers them with 304 for every file and variant', async () => {
  const failures = [];
  const paths = ['/', '/index.html', '/page.js', '/page.css', '/velloran.js', '/velloran.wasm', '/favicon.ico',
                 '/data/pack.json', ...pack().files.map((f) => '/data/' + f.path)];
  for (const p of paths) {
    for (const accept of ['br', 'gzip', 'identity']) {
      const r = await request('GET', p, { 'Accept-Encoding': accept });
      const tag = r.headers.etag, modified = r.headers['last-modified'];
      if (r.version !== '1.1') failures.push(`${p}: HTTP/${r.version}`);
      if (!/no-cache/.test(r.headers['cache-control'] || '')) failures.push(`${p}: Cache-Control ${r.headers['cache-control']}`);
      if (!tag || !modified) { failures.push(`${p}: no validators`); continue; }
      for (const h of [{ 'If-None-Match': tag }, { 'If-Modified-Since': modified }]) {
        const again = await request('GET', p, { 'Accept-Encoding': accept, ...h });
        if (again.status !== 304 || again.body.length) failures.push(`${p} [${accept}] ${Object.keys(h)[0]}: ${again.status}`);
      }
      const other = await request('GET', p, { 'Accept-Encoding': accept, 'If-None-Match': '"other"' });
      if (other.status !== 200) failures.push(`${p} [${accept}] other tag: ${other.status}`);
    }
  }
  // The variants are told apart.
  const br = await request('GET', '/velloran.wasm', { 'Accept-Encoding': 'br' });
  const plain = await request('GET', '/velloran.wasm', { 'Accept-Encoding': 'identity', 'If-None-Match': br.headers.etag });
  if (plain.status !== 200) failures.push(`the plain wasm answered ${plain.status} to the brotli variant's tag`);
  expect(failures).toEqual([]);
});

test('serve-web answers Range requests: 206 with the bytes asked for, 416 past the end, If-Range', async () => {
  const music = '/data/' + pack().files.find((f) => /\.mp3$/i.test(f.path)).path;
  const bytes = fs.readFileSync(path.join(site(), music));
  const rows = [['bytes=0-99', 0, 99], ['bytes=1000-', 1000, bytes.length - 1], ['bytes=-500', bytes.length - 500, bytes.length - 1],
                [`bytes=${bytes.length - 10}-${bytes.length + 100}`, bytes.length - 10, bytes.length - 1]];
  for (const [range, first, last] of rows) {
    const r = await request('GET', music, { Range: range });
    expect(r.status, range).toBe(206);
    expect(r.headers['content-range'], range).toBe(`bytes ${first}-${last}/${bytes.length}`);
    expect(r.body.equals(bytes.subarray(first, last + 1)), range).toBe(true);
  }
  const past = await request('GET', music, { Range: `bytes=${bytes.length}-` });
  expect(past.status).toBe(416);
  expect(past.headers['content-range']).toBe(`bytes */${bytes.length}`);
  const whole = await request('GET', music);
  expect(whole.headers['accept-ranges']).toBe('bytes');
  const same = await request('GET', music, { Range: 'bytes=0-9', 'If-Range': whole.headers.etag });
  expect(same.status).toBe(206);
  const changed = await request('GET', music, { Range: 'bytes=0-9', 'If-Range': '"not-this"' });
  expect(changed.status).toBe(200);
  expect(changed.body.length).toBe(bytes.length);
});
