// The page on a phone: touch, portrait and landscape, from 320 px wide.
import { test, expect } from '@playwright/test';
import { audit, centre, demoTime, expectPaused, openPage, play, shownSeconds, tapAt,
         touchDrag } from '../support.mjs';

const phone = { isMobile: true, hasTouch: true, deviceScaleFactor: 2 };
const sizes = [['portrait', 390, 844], ['landscape', 844, 390], ['320 px portrait', 320, 640],
               ['320 px landscape', 640, 320]];

// Every control at least 44 x 44, inside the screen, its label on one line.
async function checkLayout(page, width, height) {
  const boxes = await page.evaluate(() => [...document.querySelectorAll('button, [role=slider]')]
    .filter((e) => e.offsetParent !== null && getComputedStyle(e).visibility !== 'hidden')
    .map((e) => { const r = e.getBoundingClientRect(); return { id: e.id, x: r.x, y: r.y, w: r.width, h: r.height,
                                                                lines: e.getClientRects().length }; }));
  for (const b of boxes) {
    expect(b.w, `${b.id} wide enough`).toBeGreaterThanOrEqual(44);
    expect(b.h, `${b.id} tall enough`).toBeGreaterThanOrEqual(44);
    expect(b.x, `${b.id} on screen`).toBeGreaterThanOrEqual(0);
    expect(b.x + b.w, `${b.id} on screen`).toBeLessThanOrEqual(width + 0.5);
    expect(b.y + b.h, `${b.id} on screen`).toBeLessThanOrEqual(height + 0.5);
    expect(b.h, `${b.id} on one line`).toBeLessThan(72);
  }
  expect(await page.evaluate(() => document.documentElement.scrollWidth)).toBeLessThanOrEqual(width);
  return boxes;
}

for (const [name, width, height] of sizes) {
  test(`${name} (${width} x ${height}, touch): the Play panel and the bar fit, the scrubber takes most of the width`, async ({ browser }) => {
    const context = await browser.newContext({ ...phone, viewport: { width, height } });
    const page = await context.newPage();
    await openPage(page, 'index.html#t=60');
    const panel = await page.locator('#panel').boundingBox();
    expect(panel.x).toBeGreaterThanOrEqual(0);
    expect(panel.x + panel.width).toBeLessThanOrEqual(width);
    expect(panel.height).toBeLessThanOrEqual(height);
    await checkLayout(page, width, height);
    await play(page, 'tap');
    await tapAt(page, page.locator('#toggle'));
    await expectPaused(page, true);
    const boxes = await checkLayout(page, width, height);
    const scrubber = boxes.find((b) => b.id === 'scrubber');
    expect(scrubber.w).toBeGreaterThan(0.8 * width);
    await page.screenshot({ path: test.info().outputPath(`${name}.png`) });
    await context.close();
  });
}

test('on a phone a tap shows the bar, a second tap pauses, a tap on Play resumes; a finger drags the scrubber', async ({ browser }) => {
  const context = await browser.newContext({ ...phone, viewport: { width: 390, height: 844 } });
  const page = await context.newPage();
  await openPage(page);
  await play(page, 'tap');
  const canvas = page.locator('#canvas');
  await expect(page.locator('#controls')).toBeHidden({ timeout: 8000 });
  await tapAt(page, canvas, 0.5, 0.3);
  await expect(page.locator('#controls')).toBeVisible();
  await expectPaused(page, false);
  await tapAt(page, canvas, 0.5, 0.3);
  await expectPaused(page, true);
  await tapAt(page, page.locator('#toggle'));
  await expectPaused(page, false);
  await tapAt(page, canvas, 0.5, 0.3);
  await expectPaused(page, true);
  await tapAt(page, canvas, 0.5, 0.3);
  await expectPaused(page, false);
  // A drag of the finger along the scrubber: the show follows, and plays on
  // from where it is let go.
  const scrubber = page.locator('#scrubber');
  await touchDrag(page, await centre(scrubber, 0.1), await centre(scrubber, 0.7));
  await expectPaused(page, false);
  expect(Math.abs((await demoTime(page)) - 0.7 * 287)).toBeLessThan(2);
  // A tap on the scrubber seeks there.
  await tapAt(page, scrubber, 0.3);
  await expect.poll(async () => Math.abs((await shownSeconds(page)) - 0.3 * 287) < 3).toBe(true);
  await context.close();
});

test('full screen on a phone asks for landscape, and leaving it plays on', async ({ browser }) => {
  const context = await browser.newContext({ ...phone, viewport: { width: 390, height: 844 } });
  const page = await context.newPage();
  // The browser's answer to the lock is its own; the page's asking is seen.
  await page.addInitScript(() => {
    window.lockedTo = [];
    if (screen.orientation) {
      screen.orientation.lock = (o) => { window.lockedTo.push(o); return Promise.resolve(); };
    }
  });
  await openPage(page);
  await play(page, 'tap');
  await tapAt(page, page.locator('#fullscreen'));
  await expect.poll(() => page.evaluate(() => document.fullscreenElement !== null)).toBe(true);
  await expect.poll(() => page.evaluate(() => window.lockedTo)).toEqual(['landscape']);
  await expectPaused(page, false);
  if (!(await page.locator('#controls').isVisible())) await tapAt(page, page.locator('#canvas'), 0.5, 0.3);
  await tapAt(page, page.locator('#fullscreen'));
  await expect.poll(() => page.evaluate(() => document.fullscreenElement)).toBe(null);
  await expectPaused(page, false);
  await expect(page.locator('body')).toHaveAttribute('data-state', 'playing');
  await context.close();
});

test('axe finds nothing serious on a phone: Play panel, playing, paused, help, end', async ({ browser }) => {
  const context = await browser.newContext({ ...phone, viewport: { width: 390, height: 844 } });
  const page = await context.newPage();
  await openPage(page);
  await audit(page, 'Play panel');
  await play(page, 'tap');
  await audit(page, 'playing with the bar');
  await tapAt(page, page.locator('#toggle'));
  await expectPaused(page, true);
  await audit(page, 'paused');
  await page.keyboard.press('F1');
  await audit(page, 'help');
  await page.locator('#canvas').focus();
  await page.keyboard.press('Escape');
  await page.keyboard.press('Escape');
  await expect(page.locator('#again')).toBeVisible();
  await audit(page, 'end');
  await context.close();
});
