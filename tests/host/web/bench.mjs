// Figures of the browser build for bench/README.md ("Browser"), in one run on this machine:
//   the page's weight (each file raw and gzipped),
//   the download as served: the bytes the page's server sent on a first visit (the service
//     worker's filling of its cache included) and on a later one, counted on the wire,
//   navigation to the first drawn frame on localhost in headless chromium (median of 5 loads,
//     each in a fresh profile, and of 5 reloads served by the service worker's cache),
//   the simulation cost (CPU time) of a stage frame in the browser against the desktop build.
// Usage: node tests/host/web/bench.mjs   (after scripts/web --build-only and the release preset's stage_bench)
import { readFileSync, readdirSync } from 'node:fs';
import { createServer, connect } from 'node:net';
import { gzipSync } from 'node:zlib';
import path from 'node:path';
import { servePage, launch, phone, openPage, firstFrame, pageFolder } from './support.mjs';
import { median, stageRuns, benchInPage, mainThreadCpu, stageFrameCost, stageFrameLine } from './bench_stage.mjs';
const kb = (n) => `${(n / 1024).toFixed(0)} KB`;

// Weight.
let raw = 0, zipped = 0;
console.log('| file | bytes | gzip |\n|---|---|---|');
for (const name of readdirSync(pageFolder).filter((n) => /^index\.[a-z]+$/.test(n)).sort()) {
  const bytes = readFileSync(path.join(pageFolder, name));
  const z = gzipSync(bytes, { level: 9 }).length;
  raw += bytes.length;
  zipped += z;
  console.log(`| ${name} | ${kb(bytes.length)} | ${kb(z)} |`);
}
console.log(`| all | ${kb(raw)} | ${kb(zipped)} |\n`);

/// A TCP relay in front of the page's server on 127.0.0.1 that counts the bytes the server sends
/// (headers included), by the path asked for: what a phone downloads, whatever the coding each
/// response chose. The server answers one request a connection (HTTP/1.0).
async function countingRelay(port) {
  const relay = { responses: [] };  // { path, bytes }, in the order asked
  const server = createServer((client) => {
    const upstream = connect(port, '127.0.0.1');
    const response = { path: '', bytes: 0 };
    relay.responses.push(response);
    client.on('data', (d) => {
      response.path ||= d.toString('latin1').match(/^[A-Z]+ (\S+)/)?.[1] ?? '?';
      upstream.write(d);
    });
    upstream.on('data', (d) => { response.bytes += d.length; client.write(d); });
    const end = () => { client.destroy(); upstream.destroy(); };
    client.on('error', end).on('close', end);
    upstream.on('error', end).on('close', end);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  relay.url = `http://127.0.0.1:${server.address().port}/`;
  relay.sent = () => relay.responses.reduce((sum, r) => sum + r.bytes, 0);
  // Each path's first answer: the page once, without the service worker's second copy.
  relay.once = () => [...new Map(relay.responses.map((r) => [r.path, r.bytes]).reverse()).values()].reduce((a, b) => a + b, 0);
  relay.close = () => new Promise((r) => server.close(r));
  return relay;
}
const controlled = (page) => page.waitForFunction(() => !!navigator.serviceWorker.controller, null, { timeout: 60000 });
const firstFrameTime = (page) => page.evaluate(() => performance.getEntriesByName('runner-first-frame')[0].startTime);

const server = await servePage();
const browser = await launch();
try {
  // The download: a first visit until the service worker has filled its cache and controls the
  // page, then a later visit in the same profile.
  {
    const relay = await countingRelay(server.port);
    const context = await browser.newContext(phone);
    const { page } = await openPage(context, relay.url);
    await firstFrame(page);
    await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
    await controlled(page);
    const first = relay.sent(), once = relay.once(), asked = relay.responses.length;
    await page.reload();
    await firstFrame(page);
    const later = relay.sent() - first;
    await context.close();
    await relay.close();
    const n = (x) => x.toLocaleString('en');
    console.log(`download as served (build ${readFileSync(path.join(pageFolder, 'build.txt'), 'utf8').trim()}): first visit ` +
      `${n(first)} bytes in ${asked} responses, of which each file once ${n(once)}; a later visit ${n(later)} bytes`);
  }

  // Navigation to the first drawn frame, each load in a fresh profile (nothing cached), then a
  // reload in that profile once the service worker controls it (served from its cache).
  const times = [], cached = [];
  for (let i = 0; i < 5; ++i) {
    const context = await browser.newContext(phone);
    const { page } = await openPage(context, server.url);
    await firstFrame(page);
    times.push(await firstFrameTime(page));
    await controlled(page);
    await page.reload();
    await firstFrame(page);
    cached.push(await firstFrameTime(page));
    await context.close();
  }
  const list = (xs) => xs.map((t) => t.toFixed(0)).join(', ');
  console.log(`navigation to first drawn frame: median ${median(times).toFixed(0)} ms (${list(times)}); ` +
    `from the service worker's cache: median ${median(cached).toFixed(0)} ms (${list(cached)})`);

  // A stage frame: the renderer processes' main threads' CPU time (chromium's SystemInfo names
  // the processes).
  const context = await browser.newContext(phone);
  const { page } = await openPage(context, server.url);
  await firstFrame(page);
  const cdp = await browser.newBrowserCDPSession();
  const renderers = (await cdp.send('SystemInfo.getProcessInfo')).processInfo
    .filter((p) => p.type === 'renderer').map((p) => p.id);
  const rendererCpu = () => renderers.reduce((sum, pid) => sum + mainThreadCpu(pid), 0);
  const cost = await stageFrameCost(async (count) => {
    const before = rendererCpu();
    await page.evaluate(benchInPage, [count, stageRuns]);
    return rendererCpu() - before;
  }, renderers);
  await context.close();
  console.log(stageFrameLine('chromium', cost));
} finally {
  await browser.close();
  await server.close();
}
