// Installable and offline (Chromium, a phone's context): the manifest parses and names icons
// that exist at their sizes; the service worker controls the page after the first load; with the
// network off a reload reaches START and a tap starts the run; a second build's page fills its own
// cache while a run goes on, and replaces the first's only between runs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cpSync, mkdtempSync, readFileSync, rmSync, symlinkSync, unlinkSync, writeFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { launch, phone, openPage, firstFrame, state, until, servePage, pageFolder, root } from './support.mjs';

async function tapElement(page, id) {
  const e = await page.evaluate((i) => window.runnerElement(i), id);
  assert.ok(e?.shown, `${id} is not shown`);
  const s = await state(page);
  await page.touchscreen.tap(e.box[0] + e.box[2] / 2, s.screen[1] - (e.box[1] + e.box[3] / 2));
}
const controlled = (page) => page.waitForFunction(() => !!navigator.serviceWorker.controller, null, { timeout: 30000 });
const cacheNames = (page) => page.evaluate(() => caches.keys());
const buildOf = (folder) => readFileSync(path.join(folder, 'build.txt'), 'utf8').trim();

test('installable and offline: manifest and icons, the worker in control, a reload with the network off', async (t) => {
  const server = await servePage();
  const browser = await launch();
  t.after(async () => { await browser.close(); await server.close(); });
  const context = await browser.newContext(phone);
  const { page, problems } = await openPage(context, server.url);
  await firstFrame(page);

  await t.test('the manifest parses and names icons that exist at their sizes', async () => {
    const href = await page.evaluate(() => document.querySelector('link[rel=manifest]').href);
    const manifest = await page.evaluate(async (u) => (await fetch(u)).json(), href);
    assert.equal(manifest.name, 'runner');
    assert.ok(manifest.short_name);
    assert.ok(['fullscreen', 'standalone'].includes(manifest.display));
    assert.equal(manifest.orientation, 'portrait');
    assert.match(manifest.theme_color, /^#[0-9a-f]{6}$/i);
    assert.match(manifest.background_color, /^#[0-9a-f]{6}$/i);
    const sizes = manifest.icons.map((i) => i.sizes);
    for (const wanted of ['192x192', '512x512']) assert.ok(sizes.includes(wanted), `no ${wanted} icon`);
    for (const icon of manifest.icons) {
      const info = await page.evaluate(async (u) => {
        const response = await fetch(u);
        const bytes = new Uint8Array(await response.arrayBuffer());
        const view = new DataView(bytes.buffer);
        return { status: response.status, type: response.headers.get('content-type'), w: view.getUint32(16), h: view.getUint32(20) };
      }, new URL(icon.src, href).href);
      assert.equal(info.status, 200, icon.src);
      assert.equal(info.type, 'image/png');
      assert.equal(`${info.w}x${info.h}`, icon.sizes, icon.src);
    }
  });

  await t.test('the service worker controls the page after the first load, with the build\'s cache', async () => {
    await controlled(page);
    assert.deepEqual(await cacheNames(page), [`runner-${buildOf(pageFolder)}`]);
  });

  await t.test('with the network off, a reload reaches START and a tap starts the run', async () => {
    await context.setOffline(true);
    try {
      await page.reload();
      await firstFrame(page);
      const s0 = await until(page, (s) => s.frame >= 5, 'the character to land');
      await tapElement(page, 'startButton');
      await until(page, (s) => s.position[2] > s0.position[2] + 2, 'the run to start offline');
    } finally {
      await context.setOffline(false);
    }
  });
  assert.deepEqual(problems, []);
});

test('a second build fills its own cache during a run and takes over only between runs', async (t) => {
  // Two builds side by side: the built page, and a copy whose page differs by a line and is
  // packaged again (a new content hash). The server serves whichever the link points at.
  const dir = mkdtempSync(path.join(tmpdir(), 'runner-builds-'));
  const first = path.join(dir, 'first'), second = path.join(dir, 'second'), live = path.join(dir, 'live');
  cpSync(pageFolder, first, { recursive: true });
  cpSync(pageFolder, second, { recursive: true });
  writeFileSync(path.join(second, 'index.html'),
    readFileSync(path.join(second, 'index.html'), 'utf8').replace('<title>runner</title>', '<title>runner (second build)</title>'));
  execFileSync('python3', [path.join(root, 'src/host/web/package_page.py'), second]);
  assert.notEqual(buildOf(first), buildOf(second));
  symlinkSync(first, live);
  const server = await servePage(live);
  const browser = await launch();
  t.after(async () => { await browser.close(); await server.close(); rmSync(dir, { recursive: true, force: true }); });

  // Device scale 1: two tabs draw at once on this machine's software renderer.
  const context = await browser.newContext({ ...phone, deviceScaleFactor: 1 });
  const { page, problems } = await openPage(context, server.url);
  await firstFrame(page);
  await controlled(page);
  const s0 = await until(page, (s) => s.frame >= 5, 'the character to land');
  await tapElement(page, 'startButton');
  await until(page, (s) => s.position[2] > s0.position[2] + 2, 'the run to start');
  await page.evaluate((name) => { window.stillTheFirstPage = true; window.expectedCache = name; }, `runner-${buildOf(second)}`);

  // The second build goes up and the browser's update check finds it, as when the game is opened
  // again in another tab: it fills its own cache beside the first's and waits, the run going on.
  // (Asked from a quiet tab: chromium holds back for about a minute an update check asked by a
  // page whose main thread is as busy as the running game keeps it.)
  unlinkSync(live);
  symlinkSync(second, live);
  const other = await context.newPage();
  await other.goto(new URL('build.txt', server.url).href);
  await other.evaluate(async () => { await (await navigator.serviceWorker.getRegistration()).update(); });
  await other.close();
  await page.waitForFunction(() => window.runnerWorker.registration.waiting?.state === 'installed', null, { timeout: 30000 });
  assert.deepEqual((await cacheNames(page)).sort(), [`runner-${buildOf(first)}`, `runner-${buildOf(second)}`].sort());

  // The run goes on, on the first build's page, never reloaded.
  const during = await state(page);
  const later = await until(page, (s) => s.frame > during.frame + 30, 'the run to go on');
  assert.ok(later.position[2] > during.position[2]);
  assert.equal(await page.evaluate(() => window.stillTheFirstPage), true);

  // The run ends; Retry is the moment between runs: the second build takes over, its cache
  // replaces the first's, and the page reloads into it.
  await until(page, (s) => s.gameOver === true || s.stageCear === true, 'the run to end', 60000);
  assert.equal(await page.evaluate(() => window.stillTheFirstPage), true, 'the page reloaded during the run');
  await page.waitForFunction(() => window.runnerElement('retryButton')?.shown, null, { timeout: 20000 });
  await tapElement(page, 'retryButton');
  await page.waitForFunction(() => window.stillTheFirstPage === undefined, null, { timeout: 30000 });
  await firstFrame(page);
  assert.deepEqual(await cacheNames(page), [`runner-${buildOf(second)}`]);
  assert.equal(await page.title(), 'runner (second build)');
  assert.deepEqual(problems, []);
});
