// Set-up of the browser tests in WebKit, the engine of every iPhone browser: Debian's WebKitGTK
// MiniBrowser under a virtual display of our own (Xvfb), driven through WebKitWebDriver by
// selenium-webdriver, on the page that support.mjs serves. WebKitWebDriver reads neither the
// console nor the network, so a page's problems come from the list its shell keeps
// (window.runnerProblems: page errors, unhandled rejections, console errors).
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { createServer } from 'node:net';
import { before, after } from 'node:test';
import { Builder, Origin } from 'selenium-webdriver';
import { servePage } from './support.mjs';

export const miniBrowser = process.env.RUNNER_MINIBROWSER ?? '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const driverProgram = process.env.RUNNER_WEBKIT_DRIVER ?? 'WebKitWebDriver';

/// A phone held upright, in CSS pixels: the MiniBrowser's window is set to it (device scale 1).
export const phoneWindow = { width: 390, height: 844 };

/// Starts a program and resolves once `ready(child)` resolves; a program that cannot be started or
/// stops first rejects with a one-line reason.
function start(program, args, options, ready, what) {
  const child = spawn(program, args, options);
  const stopped = new Promise((resolve, reject) => {
    child.once('error', (e) => reject(new Error(`${what}: ${program} could not be started (${e.code}): scripts/web installs it`)));
    child.once('exit', (code, signal) => reject(new Error(`${what}: ${program} stopped (${signal ?? `status ${code}`})`)));
  });
  return Promise.race([stopped, ready(child)]).then(() => child);
}

/// An X display of our own: Xvfb on the first free display number, which it reports itself; tall
/// enough for a phone's window at device scale 3.
async function startDisplay() {
  let display = '';
  const child = await start('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x2600x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] },
    (c) => new Promise((resolve) => c.stdio[3].on('data', (d) => {
      display += d;
      if (display.includes('\n')) resolve();
    })), 'the virtual display');
  return { child, display: `:${display.trim()}` };
}

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

/// WebKitWebDriver on a free port of 127.0.0.1, answering once its status says so; the browsers
/// it starts draw at device scale `scale` (GTK's window scale, a whole number).
async function startDriver(display, scale) {
  const port = await freePort();
  const url = `http://127.0.0.1:${port}`;
  const env = { ...process.env, DISPLAY: display, GDK_SCALE: String(scale) };
  const child = await start(driverProgram, [`--port=${port}`], { stdio: 'ignore', env },
    async () => {
      for (const end = Date.now() + 20000; Date.now() < end; await new Promise((r) => setTimeout(r, 50))) {
        try {
          if ((await fetch(`${url}/status`)).ok) return;
        } catch {}
      }
      throw new Error(`WebKitWebDriver did not answer on ${url} in 20 s`);
    }, 'the WebKit driver');
  return { child, url };
}

const stop = (child) => new Promise((resolve) => {
  if (!child || child.exitCode !== null || child.signalCode !== null) return resolve();
  child.once('exit', resolve);
  child.kill();
});

/// The display, WebKitWebDriver and the page's server, started once; `session()` opens a
/// MiniBrowser (a fresh profile each time) with its window at `size` CSS pixels, drawn at device
/// scale `scale`. `driverPid` is WebKitWebDriver's process (the browsers' ancestor); `close()`
/// stops them all.
export async function startWebKit({ scale = 1 } = {}) {
  if (!existsSync(miniBrowser)) throw new Error(`no MiniBrowser at ${miniBrowser}: scripts/web installs webkit2gtk-driver`);
  const server = await servePage();
  const parts = { server, display: null, driver: null };
  const close = async () => {
    await stop(parts.driver?.child);
    await stop(parts.display?.child);
    await server.close();
  };
  try {
    parts.display = await startDisplay();
    parts.driver = await startDriver(parts.display.display, scale);
  } catch (e) {
    await close();
    throw e;
  }
  const session = async (size = phoneWindow) => {
    const driver = await new Builder().usingServer(parts.driver.url).withCapabilities({
      browserName: 'MiniBrowser',
      // Full screen leaves out the window's tool bar, so the page gets the whole window.
      'webkitgtk:browserOptions': { binary: miniBrowser, args: ['--automation', '--full-screen'] },
    }).build();
    await driver.manage().window().setRect(size);
    return driver;
  };
  return { url: server.url, session, close, driverPid: parts.driver.child.pid };
}

/// For a file of tests: WebKit started before its tests and stopped after them; the returned
/// object's `session` and `url` are set once the tests run.
export function webkitAndPage() {
  const shared = { url: null, session: null };
  let webkit = null;
  before(async () => {
    webkit = await startWebKit();
    shared.url = webkit.url;
    shared.session = webkit.session;
  });
  after(async () => webkit?.close());
  return shared;
}

/// Runs `fn(...args)` in the page and resolves to what it returns (a promise is awaited).
export async function inPage(driver, fn, ...args) {
  return driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
    Promise.resolve().then(() => (${fn}).apply(null, Array.prototype.slice.call(arguments, 0, -1)))
      .then((v) => done({ value: v === undefined ? null : v }), (e) => done({ error: String(e && e.stack || e) }));`, ...args)
    .then((r) => {
      if (r.error) throw new Error(`in the page: ${r.error}`);
      return r.value;
    });
}

/// The page's problems so far: page errors, unhandled rejections, console errors, and each file
/// it fetched from its server that does not answer with success (WebKit's resource timing has no
/// status, so each is asked again).
export const problems = (driver) => inPage(driver, async () => {
  const failed = await Promise.all(performance.getEntriesByType('resource')
    .filter((e) => /^https?:/.test(e.name))
    .map((e) => fetch(e.name, { method: 'HEAD', cache: 'no-store' })
      .then((r) => (r.ok ? null : `HTTP ${r.status}: ${e.name}`), (x) => `request failed: ${e.name} ${x}`)));
  return [...(window.runnerProblems ?? ['the page has no problem list']), ...failed.filter((f) => f)];
});

/// The game's state (window.runnerState()).
export const state = async (driver) => JSON.parse(await inPage(driver, () => window.runnerState()));

/// Waits until the game has drawn its first frame.
export async function firstFrame(driver, timeout = 30000) {
  await driver.wait(() => inPage(driver, () => performance.getEntriesByName('runner-first-frame').length > 0),
    timeout, 'no first frame drawn');
}

/// Waits until `test(state)` holds; fails with the last state after `timeout` ms.
export async function until(driver, test, what, timeout = 20000) {
  const end = Date.now() + timeout;
  for (;;) {
    const s = await state(driver);
    if (test(s)) return s;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}; state: ${JSON.stringify(s)}`);
    await new Promise((r) => setTimeout(r, 30));
  }
}

/// Waits for at least `count` more simulated frames.
export async function frames(driver, count) {
  const start = (await state(driver)).frame;
  return until(driver, (s) => s.frame >= start + count, `${count} more frames`, 60000);
}

/// The mouse, as WebDriver's pointer actions move it over the page (CSS pixels from the
/// top-left). Its button stays down between calls until `up`.
export function mouse(driver) {
  const act = (build) => build(driver.actions({ async: true })).perform();
  return {
    down: (p) => act((a) => a.move({ x: Math.round(p.x), y: Math.round(p.y), origin: Origin.VIEWPORT }).press()),
    move: (p) => act((a) => a.move({ x: Math.round(p.x), y: Math.round(p.y), origin: Origin.VIEWPORT })),
    up: () => act((a) => a.release()),
    click: (p) => act((a) => a.move({ x: Math.round(p.x), y: Math.round(p.y), origin: Origin.VIEWPORT }).press().release()),
  };
}
