// The browser build in Debian's chromium on a phone (390 × 844 CSS pixels, device scale 3, touch):
// the page loads and draws cleanly, touch starts and steers the run, a double tap pulls the
// character out of the air, a hidden page stops the game, the store survives a reload.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { servedPageAndBrowser, launch, phone, openPage, firstFrame, state, until, root, setHidden } from './support.mjs';

const web = servedPageAndBrowser();

// Where on the page (CSS pixels) a point of the game's screen (pixels from the bottom-left) is.
const onPage = (s, x, y) => ({ x, y: s.screen[1] - y });

async function touchSession(page) {
  const cdp = await page.context().newCDPSession(page);
  const send = (type, points) => cdp.send('Input.dispatchTouchEvent', {
    type, touchPoints: points.map((p) => ({ x: p.x, y: p.y, id: 1, radiusX: 1, radiusY: 1, force: 1 })),
  });
  return { send };
}

// Waits for at least `count` more simulated frames.
async function frames(page, count) {
  const start = (await state(page)).frame;
  return until(page, (s) => s.frame >= start + count, `${count} more frames`, 60000);
}

test('the phone page loads, draws with WebGL 2 and plays: start, swipe, double tap, hide and show', async (t) => {
  const context = await web.browser.newContext(phone);
  const { page, problems } = await openPage(context, web.server.url);
  assert.ok(await page.evaluate(() => !!document.createElement('canvas').getContext('webgl2')),
    'this chromium offers no WebGL 2');
  await firstFrame(page);

  await t.test('the canvas fills the phone screen, drawn at up to 2 pixels a point, with no error', async () => {
    const size = await page.evaluate(() => {
      const c = document.getElementById('canvas');
      const r = c.getBoundingClientRect();
      return { css: [r.width, r.height], buffer: [c.width, c.height] };
    });
    assert.deepEqual(size.css, [390, 844]);
    // The device's ratio of 3 capped at 2, times the drawing scale (full unless frames ran late).
    const { drawScale } = await state(page);
    assert.deepEqual(size.buffer, [Math.round(390 * 2 * drawScale), Math.round(844 * 2 * drawScale)]);
    const s = await frames(page, 2);
    assert.deepEqual(s.screen, [390, 844]);
    // Something other than the clear colour was drawn: the sky's blue at the top, the course lower.
    const picture = path.join(root, process.env.RUNNER_WEB_PICTURE ?? 'build/web/phone.png');
    mkdirSync(path.dirname(picture), { recursive: true });
    const shot = await page.screenshot({ path: picture });
    // The WebGL buffer is cleared once shown, so the picture is read from the screenshot.
    const pixels = await page.evaluate(async (png) => {
      const image = new Image();
      image.src = `data:image/png;base64,${png}`;
      await image.decode();
      const copy = document.createElement('canvas');
      copy.width = image.width; copy.height = image.height;
      const g = copy.getContext('2d');
      g.drawImage(image, 0, 0);
      const at = (x, y) => Array.from(g.getImageData(Math.floor(image.width * x), Math.floor(image.height * y), 1, 1).data);
      return [...at(0.5, 0.3), ...at(0.1, 0.8)];
    }, shot.toString('base64'));
    assert.ok(pixels[2] > pixels[0] + 40, `no blue sky above: ${pixels}`);
    assert.ok(pixels[5] > pixels[6] && pixels[5] > pixels[4], `no green course below: ${pixels}`);
    assert.deepEqual(problems, []);
  });

  await t.test('the canvas is multisampled unless a software rasteriser draws the page', async () => {
    const drawing = await page.evaluate(() => {
      const probe = document.createElement('canvas').getContext('webgl2');
      const info = probe.getExtension('WEBGL_debug_renderer_info');
      return {
        renderer: String(probe.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : probe.RENDERER)),
        // The canvas's first context is the game's: asking again hands it back.
        antialias: document.getElementById('canvas').getContext('webgl2').getContextAttributes().antialias,
      };
    });
    const software = /llvmpipe|softpipe|swrast|swiftshader|software rasterizer/i.test(drawing.renderer);
    assert.equal(drawing.antialias, !software, `renderer "${drawing.renderer}"`);
  });

  await t.test('a tap on START starts the run', async () => {
    // START stands 90 points above the screen's middle, over the character's head; the character
    // must stand on the ground first.
    const s0 = await until(page, (s) => s.frame >= 5, 'the character to land');
    await page.touchscreen.tap(195, 332);
    const s1 = await until(page, (s) => s.position[2] > s0.position[2] + 2 && s.speedText !== 'Speed: 0',
      'the run to start');
    assert.ok(s1.frame > s0.frame);
    assert.match(s1.speedText, /^Speed: [1-9]\d*$/);
  });

  await t.test('a swipe right moves the character right by slideSpeed × travel / screen width', async () => {
    const touch = await touchSession(page);
    const s0 = await state(page);
    const from = onPage(s0, 150, 250), travel = 65;
    await touch.send('touchStart', [from]);
    await frames(page, 1);
    const before = await state(page);
    for (let i = 1; i <= 5; ++i) {
      await touch.send('touchMove', [{ x: from.x + (travel * i) / 5, y: from.y }]);
      await frames(page, 1);
    }
    await touch.send('touchEnd', []);
    const s1 = await frames(page, 1);
    const expected = (24 * travel) / s0.screen[0];
    assert.ok(Math.abs(s1.position[0] - before.position[0] - expected) < 1e-3,
      `moved ${s1.position[0] - before.position[0]}, the drag rule gives ${expected}`);
    assert.deepEqual(problems, []);
  });

  await t.test('a double tap in the air brings the character down faster than falling alone', async () => {
    // Further right the course has edges to fall off; the slope also throws the character up.
    const touch = await touchSession(page);
    const s0 = await state(page);
    const from = onPage(s0, 150, 250);
    await touch.send('touchStart', [from]);
    await touch.send('touchMove', [{ x: from.x + 40, y: from.y }]);
    await touch.send('touchEnd', []);
    // Two looks at a fall, off the edge or after the slope's throw (the page runs a few frames
    // per draw), then the double tap and the first look after it.
    let a = await state(page), b = a;
    for (const end = Date.now() + 120000; ; a = b) {
      b = await frames(page, 1);
      if (b.position[1] < a.position[1] - 0.02 && b.position[1] > -1.5) break;
      assert.ok(Date.now() < end, `no fall seen; last state ${JSON.stringify(b)}`);
    }
    await page.touchscreen.tap(from.x, from.y);
    await page.touchscreen.tap(from.x, from.y);
    const c = await frames(page, 1);
    const dropAlone = (a.position[1] - b.position[1]) / (b.frame - a.frame);
    const dropAfter = (b.position[1] - c.position[1]) / (c.frame - b.frame);
    assert.ok(dropAfter > 2 * dropAlone, `fell ${dropAlone} a frame alone, ${dropAfter} after the double tap`);
  });

  await t.test('a hidden page stops the frames; shown again, they wait behind the pause panel for Resume', async () => {
    await setHidden(page, true);
    const hiddenAt = (await state(page)).frame;
    await page.waitForTimeout(1000);
    assert.equal((await state(page)).frame, hiddenAt);
    await setHidden(page, false);
    await page.waitForTimeout(500);
    assert.equal((await state(page)).frame, hiddenAt);
    const resume = await page.evaluate(() => window.runnerElement('resumeButton'));
    assert.ok(resume.shown);
    const s = await state(page);
    await page.touchscreen.tap(resume.box[0] + resume.box[2] / 2, s.screen[1] - (resume.box[1] + resume.box[3] / 2));
    await frames(page, 3);
    assert.deepEqual(problems, []);
  });
  await context.close();
});

test('the store\'s keys are still there after a reload', async () => {
  const context = await web.browser.newContext(phone);
  const { page, problems } = await openPage(context, web.server.url);
  await firstFrame(page);
  assert.equal(await page.evaluate(() => window.runnerStore.get('webTest')), null);
  assert.equal(await page.evaluate(() => window.runnerStore.set('webTest', 'kept')), '');
  await page.evaluate(() => window.runnerStore.saved());
  await page.reload();
  await firstFrame(page);
  assert.equal(await page.evaluate(() => window.runnerStore.get('webTest')), 'kept');
  assert.deepEqual(problems, []);
  await context.close();
});

test('without WebGL 2 the page says so, with no error', async () => {
  const plain = await launch(['--disable-webgl2']);
  try {
    const context = await plain.newContext(phone);
    const { page, problems } = await openPage(context, web.server.url);
    assert.equal(await page.evaluate(() => !!document.createElement('canvas').getContext('webgl2')), false);
    const message = page.locator('#message');
    await message.waitFor({ state: 'visible' });
    assert.match(await message.textContent(), /WebGL 2/);
    await page.waitForTimeout(2000);  // the module starts too, and must fail as quietly
    assert.match(await message.textContent(), /WebGL 2/);
    assert.deepEqual(problems, []);
  } finally {
    await plain.close();
  }
});

test('on a wide screen the game keeps its portrait shape, letterboxed', async () => {
  const context = await web.browser.newContext({ viewport: { width: 1280, height: 720 } });
  const { page, problems } = await openPage(context, web.server.url);
  await firstFrame(page);
  const box = await page.evaluate(() => {
    const r = document.getElementById('canvas').getBoundingClientRect();
    return [r.left, r.top, r.width, r.height];
  });
  assert.deepEqual(box, [(1280 - 405) / 2, 0, 405, 720]);
  assert.deepEqual((await until(page, (s) => s.frame > 0, 'a frame')).screen, [405, 720]);
  assert.deepEqual(problems, []);
  await context.close();
});
