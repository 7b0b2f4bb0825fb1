// "Play your own folder": a data folder of the user's chosen through the
// page's file input (the browser's folder picker, driven by Playwright's
// file chooser), read in the browser, checked by the program as the
// desktop's --check-data checks it, and played.
import { test, expect } from '@playwright/test';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { base, build, chooseFolder, compare, copyOfPack, desktopCheckLines, desktopFrame, describe,
         dropFolder, expectPaused, FRAME_CASES, linksToCopies, pageCheckLines, pageFrames, play,
         readPng, run, withoutFolderHandles, within } from '../support.mjs';

test.describe.configure({ mode: 'parallel' });

const scratch = (what) => fs.mkdtempSync(path.join(os.tmpdir(), `velloran-${what}-`));

// Every request the page makes, and whether it carried a body.
function recordRequests(page) {
  const seen = [];
  page.on('request', (r) => seen.push({ url: r.url(), method: r.method(), body: r.postDataBuffer() }));
  return seen;
}

test('a folder chosen through the file input plays from a #t= link: the desktop\'s frame for that folder, its own music, no file named anywhere', async ({ page }) => {
  // The user's folder: the pack with another picture for the smoke, under
  // a name found nowhere else.
  const dir = scratch('own');
  const name = 'my-pack-' + crypto.randomBytes(4).toString('hex');
  const folder = copyOfPack(dir, name);
  fs.copyFileSync(path.join(folder, 'pr0n', 'tx_03.jpg'), path.join(folder, 'pr0n', 'smoke_green.jpg'));
  const c = FRAME_CASES.find((x) => x.name === '2d-smoke-warp');
  const ours = desktopFrame(c.time, 0, path.join(dir, 'ours.png'), folder);
  const sites = desktopFrame(c.time, 0, path.join(dir, 'sites.png'));

  const requests = recordRequests(page);
  await withoutFolderHandles(page);
  await page.goto(`${base()}index.html#t=${c.time}`);
  // The site's show is ready first (its pack in, the link's moment prepared).
  await expect(page.locator('#play')).toBeEnabled({ timeout: 90000 });
  const before = new Set(requests.map((r) => r.url));
  const chosenAt = requests.length;
  await chooseFolder(page, folder);
  await expect(page.locator('#folder-verdict')).toHaveText(`\u201c${name}\u201d: 48 files checked: the show can play.`);
  await expect(page.locator('#play')).toHaveText('Play your folder from 0:20', { timeout: 60000 });
  await expect(page.locator('#play')).toBeEnabled();

  // The frame the page holds at the link's moment is the desktop's for
  // the same folder, not the site's.
  const frames = await pageFrames(page);
  const f = frames[frames.length - 1];
  expect(f.time).toBeGreaterThanOrEqual(c.time);
  expect(f.time).toBeLessThan(c.time + 1 / 60 + 1e-4);
  const st = compare((await ours).rgb, f.rgb);
  expect(within(st, c), describe(st, c)).toBe(true);
  const other = compare((await sites).rgb, f.rgb);
  expect(within(other, c), 'the site\'s own frame is another: ' + describe(other, c)).toBe(false);

  // Play: the show goes on from there, with the folder's music, the bar
  // and the keys.
  await play(page);
  expect(await page.locator('#music').getAttribute('src')).toMatch(/^blob:/);
  await expect.poll(() => page.evaluate(() => Module._velloran_time()), { timeout: 20000 }).toBeGreaterThan(c.time + 0.5);
  await page.keyboard.press('Space');
  await expectPaused(page, true);
  expect(await page.evaluate(() => document.getElementById('music').paused)).toBe(true);
  await page.keyboard.press('ArrowRight');
  await expect.poll(() => page.evaluate(() => Module._velloran_time())).toBeGreaterThan(c.time + 5);
  await expect.poll(() => page.evaluate(() => location.hash)).toMatch(/^#t=2\d\.\d\d$/);

  // Nothing of the folder left the machine: no request carried a body, none
  // named the folder, and after the choice nothing was asked for that had
  // not been asked for before it but the music's object URL.
  for (const r of requests) {
    expect(r.body, `${r.method} ${r.url}`).toBeNull();
    expect(decodeURIComponent(r.url)).not.toContain(name);
  }
  const after = requests.slice(chosenAt).map((r) => r.url).filter((u) => !before.has(u));
  expect(after.every((u) => u.startsWith('blob:')), after.join('\n')).toBe(true);
  expect(page.url()).not.toContain(name);
});

test('a folder with a broken file: the page\'s table is the desktop\'s check line for line, and Play plays the site\'s show', async ({ page }) => {
  const dir = scratch('broken');
  const folder = copyOfPack(dir, 'broken');
  const mesh = path.join(folder, 'pr0n', 'torus0.q3d');
  fs.truncateSync(mesh, 10000);
  await withoutFolderHandles(page);
  await page.goto(`${base()}index.html`);
  await chooseFolder(page, folder);
  const desktop = await desktopCheckLines(folder);
  expect(desktop[desktop.length - 1]).toBe('1 of 48 files would stop the demo: the show cannot play');
  expect(await pageCheckLines(page)).toEqual(desktop);
  // The table is open at the fault, which names the file.
  await expect(page.locator('#folder-details')).toHaveAttribute('open', '');
  const fault = page.locator('#folder-table tr.fault');
  await expect(fault).toHaveCount(1);
  await expect(fault.locator('td').last()).toContainText('pr0n\\torus0.q3d: ');
  await expect(fault.locator('td').last()).toContainText('past the end of the file (10000 bytes)');
  await expect(page.locator('#folder-verdict')).toContainText('Play plays it');
  // The site's own show.
  await expect(page.locator('#play')).toHaveText('Play');
  await expect(page.locator('#play')).toBeEnabled({ timeout: 60000 });
  await play(page);
  expect(await page.locator('#music').getAttribute('src')).toBe('data/pr0n/marzipo.mp3');
  await expect.poll(() => page.evaluate(() => Module._velloran_time()), { timeout: 20000 }).toBeGreaterThan(0.5);
});

test('the chosen folder may be the pack itself, its names in any case; a folder without one gets one line', async ({ page }) => {
  const dir = scratch('case');
  const folder = copyOfPack(dir, 'upper');
  for (const n of fs.readdirSync(path.join(folder, 'pr0n')))
    fs.renameSync(path.join(folder, 'pr0n', n), path.join(folder, 'pr0n', n.toUpperCase()));
  fs.renameSync(path.join(folder, 'pr0n'), path.join(folder, 'PR0N'));
  await withoutFolderHandles(page);
  await page.goto(`${base()}index.html`);
  await chooseFolder(page, path.join(folder, 'PR0N'));
  await expect(page.locator('#folder-verdict')).toHaveText('\u201cPR0N\u201d: 48 files checked: the show can play.');
  const lines = await pageCheckLines(page);
  expect(lines[0]).toContain('as PR0N/KESTRINELOGO_INTRO.JPG (case differs)');
  await expect(page.locator('#play')).toHaveText('Play your folder');

  const none = path.join(dir, 'notes');
  fs.mkdirSync(none);
  fs.writeFileSync(path.join(none, 'todo.txt'), 'nothing here\n');
  await chooseFolder(page, none);
  await expect(page.locator('#folder-verdict')).toHaveText(
    '\u201cnotes\u201d: it holds no pr0n folder and is none itself: nothing to play there.');
  await expect(page.locator('#folder-details')).toBeHidden();
  await expect(page.locator('#play')).toHaveText('Play');
  await expect(page.locator('#play')).toBeEnabled();
});

test('a folder dropped onto the page is read through its handles (folders in it seen as folders) and plays', async ({ page }) => {
  const dir = scratch('drop');
  const folder = copyOfPack(dir, 'dropped');
  // A folder where a picture should be: the input never shows it, the
  // handles do, as the desktop does.
  fs.rmSync(path.join(folder, 'pr0n', 'icons.gif'));
  fs.mkdirSync(path.join(folder, 'pr0n', 'icons.gif'));
  await page.goto(`${base()}index.html`);
  await expect(page.locator('#choose-folder')).toBeEnabled({ timeout: 90000 });
  await dropFolder(page, folder);
  await expect(page.locator('#folder-verdict')).toHaveText(/^\u201cdropped\u201d: 1 of 48 files would stop the demo/, { timeout: 60000 });
  expect(await pageCheckLines(page)).toEqual(await desktopCheckLines(folder));
  // Put right, and dropped again: it plays.
  fs.rmdirSync(path.join(folder, 'pr0n', 'icons.gif'));
  fs.copyFileSync(path.join(build, 'data', 'pr0n', 'icons.gif'), path.join(folder, 'pr0n', 'icons.gif'));
  await dropFolder(page, folder);
  await expect(page.locator('#folder-verdict')).toHaveText('\u201cdropped\u201d: 48 files checked: the show can play.', { timeout: 60000 });
  await expect(page.locator('#play')).toHaveText('Play your folder');
  await expect(page.locator('#play')).toBeEnabled();
  await play(page);
  await expect.poll(() => page.evaluate(() => Module._velloran_time()), { timeout: 30000 }).toBeGreaterThan(0.5);
  expect(await page.locator('#music').getAttribute('src')).toMatch(/^blob:/);
});

// The hostile folders of the desktop's tests (tests/test_hostile_data_folders.cpp),
// each chosen in the page: its table is, line for line, the desktop's check
// of the folder as a browser shows it, which is the folder itself but for
// what is no plain file: a link or a folder in the pack is not there, a
// FIFO or a device is an empty file. Where nothing of that kind is in it,
// the verdict is the desktop's on the folder itself.
function asTheBrowserShowsIt(folder, view) {
  for (const part of fs.readdirSync(folder)) {
    const from = path.join(folder, part), to = path.join(view, part);
    if (!fs.lstatSync(from).isDirectory()) continue;
    fs.mkdirSync(to, { recursive: true });
    for (const n of fs.readdirSync(from)) {
      const st = fs.lstatSync(path.join(from, n));
      if (st.isFile()) fs.linkSync(path.join(from, n), path.join(to, n));
      else if (st.isFIFO() || st.isCharacterDevice() || st.isBlockDevice()) fs.writeFileSync(path.join(to, n), '');
    }
  }
}

test('every hostile folder of the desktop\'s tests gets the desktop\'s check in the page', async ({ page }) => {
  test.setTimeout(600000);
  const dir = scratch('hostile');
  await run(path.join(build, 'tests', 'velloran_tests'),
            ['--gtest_filter=Cases/HostileDataFolder.CheckDataGivesTheDemosMessage/*', '--gtest_brief=1'],
            { env: { ...process.env, VELLORAN_KEEP_HOSTILE_FOLDERS: path.join(dir, 'cases'),
                     SDL_VIDEODRIVER: 'offscreen', SDL_AUDIODRIVER: 'dummy' },
              maxBuffer: 1 << 24 });
  const cases = fs.readdirSync(path.join(dir, 'cases')).sort();
  expect(cases.length).toBeGreaterThan(30);
  await withoutFolderHandles(page);
  await page.goto(`${base()}index.html`);
  const differing = [];
  for (const name of cases) {
    const folder = path.join(dir, 'cases', name);
    const view = path.join(dir, 'views', name);
    for (const part of fs.readdirSync(folder)) linksToCopies(path.join(folder, part));
    asTheBrowserShowsIt(folder, view);
    const [desktop, shown] = await Promise.all([desktopCheckLines(folder), desktopCheckLines(view)]);
    await chooseFolder(page, folder);
    const lines = await pageCheckLines(page);
    expect(lines, name).toEqual(shown);
    const verdict = lines[lines.length - 1], theirs = desktop[desktop.length - 1];
    if (shown.join('\n') === desktop.join('\n')) expect(verdict, name).toBe(theirs);
    else if (verdict !== theirs) differing.push(`${name}: "${verdict}" where the desktop says "${theirs}"`);
    fs.rmSync(folder, { recursive: true, force: true });
    fs.rmSync(view, { recursive: true, force: true });
  }
  console.log(`hostile folders: ${cases.length} cases, the verdict the desktop's in ${cases.length - differing.length}` +
              (differing.length ? '; not in\n  ' + differing.join('\n  ') : ''));
});

test('a dropped folder is read again on R: a saved picture shows in the paused picture, a broken one is named over it until put right', async ({ page }) => {
  const dir = scratch('live');
  const folder = copyOfPack(dir, 'live');
  const smoke = path.join(folder, 'pr0n', 'smoke_green.jpg');
  const original = fs.readFileSync(smoke);
  // Saved as an editor saves: written under another name, renamed into place.
  const save = (bytes) => {
    fs.writeFileSync(smoke + '.part', bytes);
    fs.renameSync(smoke + '.part', smoke);
  };
  await page.goto(`${base()}index.html#t=20`);
  await expect(page.locator('#choose-folder')).toBeEnabled({ timeout: 90000 });
  await dropFolder(page, folder);
  await expect(page.locator('#play')).toHaveText('Play your folder from 0:20', { timeout: 60000 });
  await expect(page.locator('#play')).toBeEnabled();
  await play(page);
  await page.keyboard.press('Space');
  await expectPaused(page, true);
  const canvas = page.locator('#canvas');
  const shot = () => canvas.screenshot();
  const changedFrom = async (before) => {
    await expect.poll(async () => !(await shot()).equals(before), { timeout: 20000 }).toBe(true);
    return shot();
  };
  await page.waitForTimeout(300);
  const first = await shot();
  const moment = await page.evaluate(() => location.hash);

  save(fs.readFileSync(path.join(folder, 'pr0n', 'tx_03.jpg')));
  await page.keyboard.press('r');
  const second = await changedFrom(first);
  // A broken picture: the frame stays, and the overlay names the file.
  save(original.subarray(0, 200));
  await page.keyboard.press('r');
  const third = await changedFrom(second);
  const top = (png) => readPng(png).rgb.subarray(0, readPng(png).rgb.length / 3);
  expect(top(third).equals(top(second)), 'the picture above the notice is as it was').toBe(true);
  // Put back: the first picture again, with nothing over it.
  save(original);
  await page.keyboard.press('r');
  await expect.poll(async () => (await shot()).equals(first), { timeout: 20000 }).toBe(true);
  expect(await page.evaluate(() => location.hash)).toBe(moment);
  await expectPaused(page, true);
});

test('R on a folder chosen through the file input says why it cannot be read again', async ({ page }) => {
  const dir = scratch('input');
  const folder = copyOfPack(dir, 'still');
  await withoutFolderHandles(page);
  await page.goto(`${base()}index.html`);
  await chooseFolder(page, folder);
  await expect(page.locator('#play')).toBeEnabled({ timeout: 60000 });
  await play(page);
  await page.keyboard.press('r');
  await expect(page.locator('#toast')).toContainText('choose it again');
});
