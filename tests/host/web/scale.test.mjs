// The drawing buffer follows the device's pixel ratio only up to 2, and the drawing scale falls
// in steps (never below half) while drawn frames miss their time and rises again when they keep
// it: shown with a clock the test sets the pace of, so that each drawn frame looks 4 times as
// long as it is, and then a quarter (on this shared machine the real frames vary too much to
// rise on their own). The game's screen and its frame length stay the same throughout.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { servedPageAndBrowser, phone, openPage, firstFrame, state, until } from './support.mjs';

const web = servedPageAndBrowser();
const steps = [1, 0.85, 0.7, 0.6, 0.5];

test('at a pixel ratio of 3 the page draws at 2 pixels a point, or a step of the scale below', async () => {
  const context = await web.browser.newContext(phone);
  const { page, problems } = await openPage(context, web.server.url);
  await firstFrame(page);
  const s = await until(page, (x) => x.frame > 2, 'a frame');
  assert.deepEqual(s.screen, [390, 844]);
  assert.ok(steps.includes(s.drawScale), `scale ${s.drawScale}`);
  assert.deepEqual(s.buffer, [Math.round(390 * 2 * s.drawScale), Math.round(844 * 2 * s.drawScale)]);
  assert.deepEqual(problems, []);
  await context.close();
});

test('a slowed clock lowers the drawing scale step by step to half, and back to full once frames keep time', async () => {
  const context = await web.browser.newContext({ ...phone, deviceScaleFactor: 1 });
  // The page's clock (performance.now and the animation frames' time) runs `rate` times as fast
  // as real time: at 4, every drawn frame looks 4 times as long.
  await context.addInitScript(() => {
    const realNow = performance.now.bind(performance);
    let rate = 1, lastReal = realNow(), clock = lastReal;
    const now = () => {
      const r = realNow();
      clock += (r - lastReal) * rate;
      lastReal = r;
      return clock;
    };
    performance.now = now;
    const request = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (callback) => request(() => callback(now()));
    window.setClockRate = (r) => { now(); rate = r; };
  });
  const { page, problems } = await openPage(context, web.server.url);
  await firstFrame(page);
  await until(page, (s) => s.frame > 30, 'frames at full scale', 30000);
  const seen = [];
  const watch = async (test, what, timeout) => until(page, (s) => {
    if (seen.at(-1) !== s.drawScale) seen.push(s.drawScale);
    assert.deepEqual(s.screen, [390, 844], 'the game\'s screen changed with the scale');
    assert.equal(Math.fround(s.deltaTime), Math.fround(1 / 60), 'a frame changed its length');
    assert.deepEqual(s.buffer, [Math.round(390 * s.drawScale), Math.round(844 * s.drawScale)]);
    return test(s);
  }, what, timeout);
  assert.equal((await state(page)).drawScale, 1);
  await page.evaluate(() => window.setClockRate(4));
  await watch((s) => s.drawScale === 0.5, 'the scale to fall to half', 30000);
  await page.waitForTimeout(1500);
  assert.equal((await state(page)).drawScale, 0.5, 'the scale fell below half');
  await page.evaluate(() => window.setClockRate(0.25));
  await watch((s) => s.drawScale === 1, 'the scale to rise to full', 60000);
  assert.deepEqual(seen, [1, 0.85, 0.7, 0.6, 0.5, 0.6, 0.7, 0.85, 1]);
  assert.deepEqual(problems.filter((p) => !/frame pacing/.test(p)), []);
  await context.close();
});
