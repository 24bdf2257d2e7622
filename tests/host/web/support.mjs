// Shared set-up of the browser tests: the built page served from build/web/page on a local port,
// Debian's chromium launched headless through playwright-core, and a phone's context.
import { existsSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { execFileSync, spawn } from 'node:child_process';
import { before, after } from 'node:test';
import { chromium } from 'playwright-core';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
export const pageFolder = process.env.RUNNER_WEB_PAGE ?? path.join(root, 'build/web/page');

/// Serves a page folder with the project's server (src/host/web/serve.py: precompressed files,
/// revalidation) on a free port of 127.0.0.1; resolves to { url, port, close }. `folder` may be a
/// link that a test points at another build.
export async function servePage(folder = pageFolder, port = 0) {
  if (!existsSync(path.join(folder, 'index.html')))
    throw new Error(`${folder}/index.html is missing: build it with scripts/web --build-only`);
  const child = spawn('python3', [path.join(root, 'src/host/web/serve.py'), folder, '--port', String(port)],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  const url = await new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/serving (http:\/\/\S+)/);
      if (m) resolve(m[1]);
    });
    child.on('exit', (code) => reject(new Error(`the page server stopped (status ${code})`)));
  });
  return {
    url, port: Number(new URL(url).port),
    close: () => new Promise((r) => { child.once('exit', r); child.kill(); }),
  };
}

/// The chromium on PATH (or $RUNNER_CHROMIUM); never a downloaded one.
export function chromiumPath() {
  if (process.env.RUNNER_CHROMIUM) return process.env.RUNNER_CHROMIUM;
  try {
    return execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
  } catch {
    throw new Error('no chromium on PATH: scripts/web installs Debian\'s');
  }
}

/// Launches headless chromium; `extra` adds command-line switches.
export async function launch(extra = []) {
  return chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    // Nothing reaches out to the network on its own.
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', ...extra],
  });
}

/// For a file of tests: the page served and chromium launched before its tests, both closed after
/// them. The returned object's `server` and `browser` are set once the tests run.
export function servedPageAndBrowser() {
  const shared = { server: null, browser: null };
  before(async () => {
    shared.server = await servePage();
    shared.browser = await launch();
  });
  after(async () => {
    await shared.browser?.close();
    await shared.server?.close();
  });
  return shared;
}

/// A phone held upright: 390 × 844 CSS pixels at device scale 3, touch, mobile.
export const phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, hasTouch: true, isMobile: true };

/// Opens the page in `context` and collects every console error, page error and failed request.
export async function openPage(context, url) {
  const page = await context.newPage();
  const problems = [];
  page.on('console', (m) => { if (m.type() === 'error') problems.push(`console: ${m.text()}`); });
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('requestfailed', (r) => problems.push(`request failed: ${r.url()} ${r.failure()?.errorText}`));
  page.on('response', (r) => { if (r.status() >= 400) problems.push(`HTTP ${r.status()}: ${r.url()}`); });
  await page.goto(url);
  return { page, problems };
}

/// The game's state (window.runnerState()).
export async function state(page) {
  return JSON.parse(await page.evaluate(() => window.runnerState()));
}

/// Waits until the game has drawn its first frame.
export async function firstFrame(page) {
  await page.waitForFunction(() => performance.getEntriesByName('runner-first-frame').length > 0,
    null, { timeout: 30000 });
}

/// Waits until `test(state)` holds; fails with the last state after `timeout` ms.
export async function until(page, test, what, timeout = 20000) {
  const end = Date.now() + timeout;
  let s;
  for (;;) {
    s = await state(page);
    if (test(s)) return s;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}; state: ${JSON.stringify(s)}`);
    await page.waitForTimeout(50);
  }
}

/// Makes the page look hidden (or shown again) as a phone does when the player switches away:
/// headless chromium never hides a page, so the getters are replaced and the event sent.
export async function setHidden(page, hidden) {
  await page.evaluate((h) => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
}
