// The page at 1280 x 720 with a mouse and a keyboard, as people use it.
import { test, expect } from '@playwright/test';
import { audit, centre, clickAt, demoTime, expectPaused, focusElsewhere, openPage, play, setTabHidden,
         shownSeconds, showState } from '../support.mjs';

test.describe.configure({ mode: 'parallel' });

test('the bar\'s Pause and Play answer a click, Enter and Space; the clock and Copy link do not pause', async ({ page }) => {
  await openPage(page);
  await play(page);
  await expectPaused(page, false);
  await clickAt(page, page.locator('#toggle'));
  await expectPaused(page, true);
  await clickAt(page, page.locator('#toggle'));
  await expectPaused(page, false);
  // From the keyboard: the focused button takes Space and Enter itself.
  await page.locator('#toggle').focus();
  await page.keyboard.press('Enter');
  await expectPaused(page, true);
  await page.keyboard.press('Enter');
  await expectPaused(page, false);
  await page.keyboard.press('Space');
  await expectPaused(page, true);
  await page.keyboard.press('Space');
  await expectPaused(page, false);
  // Clicks on the clock's text and on Copy link leave the show playing.
  await clickAt(page, page.locator('#clock'));
  await clickAt(page, page.locator('#copy-link'));
  await expect(page.locator('#toast')).toHaveText('Link copied');
  await page.waitForTimeout(500);
  await expectPaused(page, false);
  const t = await demoTime(page);
  await page.waitForTimeout(500);
  expect(await demoTime(page)).toBeGreaterThan(t);
});

test('Tab moves through the controls without pausing; Space on the focused scrubber still pauses', async ({ page }) => {
  await openPage(page);
  await play(page);
  const names = [];
  // Through the four controls (a fifth Tab leaves the page for the
  // browser's own, which is the page losing the focus).
  for (let i = 0; i < 4; i++) {
    await page.keyboard.press('Tab');
    names.push(await page.evaluate(() => document.activeElement.getAttribute('aria-label') || document.activeElement.id));
  }
  expect(names).toEqual(expect.arrayContaining(['Demo time', 'Pause', 'Copy link to this moment', 'Full screen']));
  await page.waitForTimeout(300);
  await expectPaused(page, false);
  await page.locator('#scrubber').focus();
  await page.keyboard.press('Space');
  await expectPaused(page, true);
});

test('a click on the picture pauses and plays; the bar and the cursor hide during play and come back', async ({ page }) => {
  await openPage(page);
  await play(page);
  const canvas = page.locator('#canvas');
  await clickAt(page, canvas, 0.5, 0.4);
  await expectPaused(page, true);
  // Paused: the bar stays up and the cursor shows over the picture.
  await page.waitForTimeout(3500);
  await expect(page.locator('#controls')).toBeVisible();
  expect(await canvas.evaluate((c) => getComputedStyle(c).cursor)).not.toBe('none');
  await clickAt(page, canvas, 0.5, 0.4);
  await expectPaused(page, false);
  // Untouched for a few seconds of play: both go.
  await expect(page.locator('#controls')).toBeHidden({ timeout: 8000 });
  expect(await canvas.evaluate((c) => getComputedStyle(c).cursor)).toBe('none');
  await page.mouse.move(300, 300);
  await page.mouse.move(320, 310);
  await expect(page.locator('#controls')).toBeVisible();
  expect(await canvas.evaluate((c) => getComputedStyle(c).cursor)).not.toBe('none');
  await expect(page.locator('#controls')).toBeHidden({ timeout: 8000 });
  await page.keyboard.press('Shift');
  await expect(page.locator('#controls')).toBeVisible();
  await expectPaused(page, false);
});

test('during play the cursor hides once the mouse has been still for 2 s; with the overlay up it stays over the picture', async ({ page }) => {
  await openPage(page);
  await play(page);
  const canvas = page.locator('#canvas');
  const cursor = () => canvas.evaluate((c) => getComputedStyle(c).cursor);
  await page.mouse.move(300, 300);
  const before = Date.now();
  await page.mouse.move(320, 310);
  expect(await cursor()).not.toBe('none');
  await expect.poll(cursor, { timeout: 8000 }).toBe('none');
  expect(Date.now() - before, 'hidden only after 2 s still').toBeGreaterThanOrEqual(2000);
  await expectPaused(page, false);
  // The overlay (its timeline bar takes clicks): the cursor stays over the
  // picture while the page's own bar hides, and goes with the overlay.
  await canvas.focus();
  await page.keyboard.press('o');
  await page.mouse.move(330, 320);
  await expect(page.locator('#controls')).toBeHidden({ timeout: 8000 });
  await page.waitForTimeout(1000);
  expect(await cursor()).not.toBe('none');
  await page.keyboard.press('o');
  await expect.poll(cursor, { timeout: 8000 }).toBe('none');
  await expectPaused(page, false);
});

test('the Full screen button never ends or pauses the show; in full screen Tab and Pause work', async ({ page }) => {
  await openPage(page);
  await play(page);
  for (let i = 0; i < 5; i++) {
    await page.mouse.move(640, 360);
    await clickAt(page, page.locator('#fullscreen'));
    await expect.poll(() => page.evaluate(() => document.fullscreenElement !== null)).toBe(i % 2 === 0);
    await page.waitForTimeout(300);
    expect(await showState(page)).toBe(2);
    await expectPaused(page, false);
  }
  await expect(page.locator('body')).toHaveAttribute('data-state', 'playing');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Tab');
  await page.waitForTimeout(300);
  await expectPaused(page, false);
  await page.mouse.move(640, 360);
  await clickAt(page, page.locator('#toggle'));
  await expectPaused(page, true);
  expect(await page.evaluate(() => document.fullscreenElement !== null)).toBe(true);
  expect(await showState(page)).toBe(2);
});

test('a hidden tab pauses music and picture at once; shown again it waits for Space', async ({ page }) => {
  await openPage(page);
  await play(page);
  const music = page.locator('#music');
  await expect.poll(() => music.evaluate((a) => !a.paused && a.currentTime > 0.2)).toBe(true);
  // At once: within the event, before the page draws another frame.
  expect(await setTabHidden(page, true, "document.getElementById('music').paused")).toBe(true);
  const held = await music.evaluate((a) => a.currentTime);
  await expectPaused(page, true);
  const t = await demoTime(page);
  const still = await page.locator('#canvas').screenshot();
  await page.waitForTimeout(800);
  expect(await music.evaluate((a) => a.currentTime)).toBe(held);
  await setTabHidden(page, false);
  await page.waitForTimeout(500);
  await expectPaused(page, true);
  expect(await demoTime(page)).toBe(t);
  expect((await page.locator('#canvas').screenshot()).equals(still)).toBe(true);
  // Music and picture go on from the same moment.
  expect(Math.abs(held - t)).toBeLessThan(0.25);
  await page.locator('#canvas').focus();
  await page.keyboard.press('Space');
  await expectPaused(page, false);
  await expect.poll(() => music.evaluate((a) => !a.paused)).toBe(true);
  await page.waitForTimeout(1500);
  const [a, d] = [await music.evaluate((a) => a.currentTime), await demoTime(page)];
  expect(Math.abs(a - d)).toBeLessThan(0.25);
});

test('the window losing the focus pauses the show; a control taking it does not', async ({ page }) => {
  await openPage(page);
  await play(page);
  await page.locator('#copy-link').focus();
  await page.locator('#toggle').focus();
  await page.waitForTimeout(300);
  await expectPaused(page, false);
  const other = await focusElsewhere(page);
  await expectPaused(page, true);
  expect(await showState(page)).toBe(2);
  await other.close();
});

test('the scrubber drags with the mouse, shows the time and window under it, and is a slider', async ({ page }) => {
  await openPage(page);
  await play(page);
  const scrubber = page.locator('#scrubber');
  const from = await centre(scrubber, 0.2);
  const to = await centre(scrubber, 0.6);
  await page.mouse.move(from.x, from.y);
  await expect(page.locator('#scrub-tip')).toBeVisible();
  expect(await page.locator('#scrub-tip').textContent()).toMatch(/^0:5\d \u00b7 \d+\. \w/);
  await page.mouse.down();
  const seen = [];
  for (let i = 1; i <= 6; i++) {
    await page.mouse.move(from.x + (to.x - from.x) * i / 6, from.y);
    await page.waitForTimeout(150);
    seen.push(await shownSeconds(page));
  }
  // The show follows the drag as it goes, held while the button is down.
  expect(seen[2]).toBeGreaterThan(70);
  expect(seen[2]).toBeLessThan(150);
  await expectPaused(page, true);
  await page.mouse.up();
  await expectPaused(page, false);
  expect(Math.abs((await demoTime(page)) - 0.6 * 287)).toBeLessThan(1.5);
  await expect(page.locator('#scrub-handle')).toBeVisible();
  // A slider: its value told in words, and its keys.
  await scrubber.focus();
  await page.keyboard.press('Home');
  await expect(scrubber).toHaveAttribute('aria-valuetext', /^0:0\d of 4:47$/);
  await clickAt(page, page.locator('#toggle'));
  await expectPaused(page, true);
  await scrubber.focus();
  // Each step goes on from the time the one before asked for, not from the
  // frame it showed (up to a frame later): no drift.
  await page.keyboard.press('Home');
  await expect(scrubber).toHaveAttribute('aria-valuetext', '0:00 of 4:47');
  expect(await demoTime(page)).toBe(0);
  await page.keyboard.press('ArrowRight');
  await expect(scrubber).toHaveAttribute('aria-valuetext', '0:05 of 4:47');
  await page.keyboard.press('ArrowUp');
  await expect(scrubber).toHaveAttribute('aria-valuetext', '0:10 of 4:47');
  await page.keyboard.press('Shift+ArrowLeft');
  await expect(scrubber).toHaveAttribute('aria-valuetext', '0:09 of 4:47');
  expect(await demoTime(page)).toBe(9);
  await page.keyboard.press('PageDown');
  const next = await demoTime(page);
  expect(next).toBeGreaterThan(9.5);
  await page.keyboard.press('PageUp');
  expect(await demoTime(page)).toBeLessThan(next);
  await page.keyboard.press('End');
  await expect(scrubber).toHaveAttribute('aria-valuetext', '4:46 of 4:47');
  await expectPaused(page, true);
  // The show's own keys on the picture, through the same player code.
  await page.locator('#canvas').focus();
  await page.keyboard.press('Home');
  for (let i = 0; i < 3; i++) await page.keyboard.press('ArrowRight');
  await expect.poll(() => demoTime(page)).toBe(15);
  await expectPaused(page, true);
});

// Pixels of the page that change when the overlay or help comes up: none
// may fall on the bar.
async function changedRows(page, key) {
  const shot = async () => (await import('../support.mjs')).readPng(await page.screenshot());
  const before = await shot();
  await page.keyboard.press(key);
  await page.waitForTimeout(400);
  const after = await shot();
  let top = Infinity, bottom = -1;
  for (let y = 0; y < before.height; y++) {
    for (let x = 0; x < before.width; x++) {
      const i = 3 * (y * before.width + x);
      if (before.rgb[i] !== after.rgb[i] || before.rgb[i + 1] !== after.rgb[i + 1] || before.rgb[i + 2] !== after.rgb[i + 2]) {
        top = Math.min(top, y);
        bottom = Math.max(bottom, y);
      }
    }
  }
  return { top, bottom };
}

test('the overlay and the help lie above the bar; Escape closes them without ending the show', async ({ page }) => {
  await openPage(page, 'index.html#t=30');
  await play(page);
  await page.locator('#canvas').focus();
  await page.keyboard.press('Space');
  await expectPaused(page, true);
  await page.mouse.move(640, 200);
  const bar = await page.locator('#controls').boundingBox();
  for (const key of ['o', 'F1']) {
    const rows = await changedRows(page, key);
    expect(rows.bottom, `${key}: something changed`).toBeGreaterThan(0);
    expect(rows.bottom, `${key}: the rows it changed end above the bar's top (${bar.y})`).toBeLessThan(bar.y);
  }
  await page.keyboard.press('Escape');
  await page.waitForTimeout(400);
  expect(await showState(page)).toBe(2);
  await expect(page.locator('body')).toHaveAttribute('data-state', 'playing');
  // Closed: a second Escape ends the show.
  await page.keyboard.press('Escape');
  await expect(page.locator('#again')).toBeVisible();
});

test('Escape ends the show; Watch again plays from 0 without a reload, and the address drops its #t=', async ({ page }) => {
  await openPage(page, 'index.html#t=100');
  await page.evaluate(() => { window.sameDocument = true; });
  await play(page);
  await page.locator('#canvas').focus();
  await page.keyboard.press('Space');
  await expectPaused(page, true);
  await page.keyboard.press('Escape');
  await expect(page.locator('#again')).toBeVisible();
  await expect(page.locator('#again')).toBeFocused();
  await expect(page.locator('#status')).toHaveText('The end.');
  expect(await page.evaluate(() => location.hash)).toBe('');
  await audit(page, 'end');
  await clickAt(page, page.locator('#again'));
  await expect(page.locator('#controls')).toBeVisible();
  await expectPaused(page, false);
  const t = await demoTime(page);
  expect(t).toBeLessThan(3);
  expect(await page.evaluate(() => window.sameDocument)).toBe(true);
  // A reload after the end starts from the start too.
  await page.locator('#canvas').focus();
  await page.keyboard.press('Escape');
  await expect(page.locator('#again')).toBeVisible();
  await page.reload();
  await expect(page.locator('#play')).toBeEnabled({ timeout: 90000 });
  await expect(page.locator('#play')).toHaveText('Play');
});

for (const [hash, seconds] of [['160', 160], ['160.5', 160.5], ['2:40', 160], ['2m40s', 160], ['1:30', 90], ['40s', 40]]) {
  test(`a link #t=${hash} starts the show at ${seconds} s`, async ({ page }) => {
    await openPage(page, `index.html#t=${hash}`);
    await play(page);
    await page.locator('#canvas').focus();
    await page.keyboard.press('Space');
    await expectPaused(page, true);
    const t = await demoTime(page);
    expect(t).toBeGreaterThanOrEqual(seconds);
    expect(t).toBeLessThan(seconds + 2);
  });
}

for (const hash of ['abc', '5:99', '999', '-3']) {
  test(`a link #t=${hash} says what is wrong and plays from the start`, async ({ page }) => {
    await openPage(page, `index.html#t=${hash}`);
    await expect(page.locator('#note')).toContainText('the show plays from the start');
    await expect(page.locator('#play')).toHaveText('Play');
  });
}

test('axe finds nothing serious in the Play panel, playing, paused and the help', async ({ page }) => {
  await openPage(page);
  await audit(page, 'Play panel');
  await play(page);
  await page.mouse.move(600, 300);
  await audit(page, 'playing with the bar');
  await page.locator('#canvas').focus();
  await page.keyboard.press('Space');
  await expectPaused(page, true);
  await audit(page, 'paused');
  await page.keyboard.press('F1');
  await audit(page, 'help');
});
