// Shared set-up of the browser tests: the built page served from build/web/page on a local port,
// Debian's chromium launched headless through playwright-core, and a phone's context.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { execFileSync } from 'node:child_process';
import { before, after } from 'node:test';
import { chromium } from 'playwright-core';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
export const pageFolder = process.env.RUNNER_WEB_PAGE ?? path.join(root, 'build/web/page');

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.png': 'image/png',
};

/// Serves the page folder on a free port of localhost; resolves to { url, close }.
export async function servePage(folder = pageFolder) {
  if (!existsSync(path.join(folder, 'index.html')))
    throw new Error(`${folder}/index.html is missing: build it with scripts/web --build-only`);
  const server = createServer(async (request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    const file = path.join(folder, name === '/' ? 'index.html' : name);
    if (!file.startsWith(folder)) {
      response.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      response.writeHead(200, { 'Content-Type': types[path.extname(file)] ?? 'application/octet-stream',
        'Cache-Control': 'no-store' });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}/`, close: () => new Promise((r) => server.close(r)) };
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
