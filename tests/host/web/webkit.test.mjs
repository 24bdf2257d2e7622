// The browser build in WebKit (WebKitGTK's MiniBrowser, the engine of every iPhone browser) on a
// phone's window (390 × 844 CSS pixels): the page loads and draws with WebGL 2 and no error, a
// press on START starts the run, a drag steers by the drag rule's amount, the shipped goal run
// replays to the desktop build's trace byte for byte, and the store survives a reload (served by
// the page's service worker). WebDriver's pointer actions drive it as a mouse (its touch actions
// are not known to reach WebKitGTK's pages).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { webkitAndPage, inPage, problems, state, firstFrame, until, frames, mouse, phoneWindow } from './webkit_support.mjs';
import { desktopGoalRun, replayInPage, compareWithDesktop } from './desktop_replay.mjs';

const webkit = webkitAndPage();

// Where on the page (CSS pixels) a point of the game's screen (pixels from the bottom-left) is.
const onPage = (s, x, y) => ({ x, y: s.screen[1] - y });

test('in WebKit the page loads, draws, starts by a press, steers by a drag, replays the goal run and keeps its store', async (t) => {
  const driver = await webkit.session();
  t.after(() => driver.quit());
  await driver.get(webkit.url);
  assert.ok(await inPage(driver, () => !!document.createElement('canvas').getContext('webgl2')),
    'this WebKit offers no WebGL 2');
  await firstFrame(driver);

  await t.test('the canvas fills the window, something is drawn, with no error', async () => {
    const size = await inPage(driver, () => {
      const c = document.getElementById('canvas');
      const r = c.getBoundingClientRect();
      return { css: [r.width, r.height], buffer: [c.width, c.height], ratio: devicePixelRatio };
    });
    // WebKit lays 100dvh out in 64ths of a pixel and may come short of the window by one of them.
    assert.deepEqual(size.css.map(Math.round), [phoneWindow.width, phoneWindow.height]);
    assert.deepEqual(size.buffer, size.css.map((n) => Math.round(n * size.ratio)));
    const s = await frames(driver, 2);
    assert.deepEqual(s.screen, [phoneWindow.width, phoneWindow.height]);
    // The sky's blue at the top and the course's green lower down, read from the game's own
    // drawing buffer in the animation frame after its draw (before the browser shows and clears it).
    const pixels = await inPage(driver, () => new Promise((resolve) => requestAnimationFrame(() => {
      const c = document.getElementById('canvas');
      const gl = c.getContext('webgl2');  // the game's context: the canvas hands its first one back
      const bound = gl.getParameter(gl.READ_FRAMEBUFFER_BINDING);
      gl.bindFramebuffer(gl.READ_FRAMEBUFFER, null);
      // Rows count from the bottom.
      const at = (x, y) => {
        const p = new Uint8Array(4);
        gl.readPixels(Math.floor(c.width * x), Math.floor(c.height * (1 - y)), 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, p);
        return Array.from(p);
      };
      const read = [...at(0.5, 0.3), ...at(0.1, 0.8)];
      gl.bindFramebuffer(gl.READ_FRAMEBUFFER, bound);
      resolve(read);
    })));
    assert.ok(pixels[2] > pixels[0] + 40, `no blue sky above: ${pixels}`);
    assert.ok(pixels[5] > pixels[6] && pixels[5] > pixels[4], `no green course below: ${pixels}`);
    assert.deepEqual(await problems(driver), []);
  });

  await t.test('a press on START starts the run', async () => {
    const s0 = await until(driver, (s) => s.frame >= 5, 'the character to land');
    const start = await inPage(driver, () => window.runnerElement('startButton'));
    assert.ok(start?.shown, 'START is not shown');
    const [x, y, w, h] = start.box;
    await mouse(driver).click(onPage(s0, x + w / 2, y + h / 2));
    const s1 = await until(driver, (s) => s.position[2] > s0.position[2] + 2 && s.speedText !== 'Speed: 0',
      'the run to start');
    assert.match(s1.speedText, /^Speed: [1-9]\d*$/);
  });

  await t.test('a drag right moves the character right by slideSpeed × travel / screen width', async () => {
    const pointer = mouse(driver);
    const s0 = await state(driver);
    const from = onPage(s0, 150, 250), travel = 65;
    await pointer.down(from);
    await frames(driver, 1);
    const before = await state(driver);
    for (let i = 1; i <= 5; ++i) {
      await pointer.move({ x: from.x + (travel * i) / 5, y: from.y });
      await frames(driver, 1);
    }
    await pointer.up();
    const s1 = await frames(driver, 1);
    const expected = (24 * travel) / s0.screen[0];
    assert.ok(Math.abs(s1.position[0] - before.position[0] - expected) < 1e-3,
      `moved ${s1.position[0] - before.position[0]}, the drag rule gives ${expected}`);
    assert.deepEqual(await problems(driver), []);
  });

  await t.test('goal_run.txt replayed in WebKit gives the desktop build\'s trace, byte for byte', async () => {
    const desktop = desktopGoalRun();
    const text = await inPage(driver, replayInPage, desktop.request);
    t.diagnostic(compareWithDesktop(text, desktop));
  });

  await t.test('the store\'s keys are still there after a reload, which the service worker serves', async () => {
    assert.equal(await inPage(driver, () => window.runnerStore.get('webTest')), null);
    assert.equal(await inPage(driver, () => window.runnerStore.set('webTest', 'kept')), '');
    await inPage(driver, () => window.runnerStore.saved());
    await driver.navigate().refresh();
    await firstFrame(driver);
    assert.equal(await inPage(driver, () => window.runnerStore.get('webTest')), 'kept');
    const worker = await inPage(driver, async () => ({
      controlled: !!navigator.serviceWorker.controller,
      caches: await caches.keys(),
      build: (await (await fetch('build.txt')).text()).trim(),
    }));
    assert.ok(worker.controlled, 'no service worker controls the reloaded page');
    assert.deepEqual(worker.caches, [`runner-${worker.build}`]);
    assert.deepEqual(await problems(driver), []);
  });
});
