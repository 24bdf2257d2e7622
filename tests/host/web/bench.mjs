// Figures of the browser build for bench/README.md ("Browser"), in one run on this machine:
//   the page's weight (each file raw and gzipped),
//   navigation to the first drawn frame on localhost in headless chromium (median of 5 loads),
//   the simulation cost (CPU time) of a stage frame in the browser against the desktop build.
// Usage: node tests/host/web/bench.mjs   (after scripts/web --build-only and the release preset's stage_bench)
import { readFileSync, readdirSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import path from 'node:path';
import { servePage, launch, phone, openPage, firstFrame, pageFolder } from './support.mjs';
import { median, stageRuns, benchInPage, mainThreadCpu, stageFrameCost, stageFrameLine } from './bench_stage.mjs';
const kb = (n) => `${(n / 1024).toFixed(0)} KB`;

// Weight.
let raw = 0, zipped = 0;
console.log('| file | bytes | gzip |\n|---|---|---|');
for (const name of readdirSync(pageFolder).filter((n) => /^index\./.test(n)).sort()) {
  const bytes = readFileSync(path.join(pageFolder, name));
  const z = gzipSync(bytes, { level: 9 }).length;
  raw += bytes.length;
  zipped += z;
  console.log(`| ${name} | ${kb(bytes.length)} | ${kb(z)} |`);
}
console.log(`| all | ${kb(raw)} | ${kb(zipped)} |\n`);

const server = await servePage();
const browser = await launch();
try {
  // Navigation to the first drawn frame, each load in a fresh profile (nothing cached).
  const times = [];
  for (let i = 0; i < 5; ++i) {
    const context = await browser.newContext(phone);
    const { page } = await openPage(context, server.url);
    await firstFrame(page);
    times.push(await page.evaluate(() => performance.getEntriesByName('runner-first-frame')[0].startTime));
    await context.close();
  }
  console.log(`navigation to first drawn frame: median ${median(times).toFixed(0)} ms (${times.map((t) => t.toFixed(0)).join(', ')})`);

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
