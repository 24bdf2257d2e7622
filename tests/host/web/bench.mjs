// Figures of the browser build for bench/README.md ("Browser"), in one run on this machine:
//   the page's weight (each file raw and gzipped),
//   navigation to the first drawn frame on localhost in headless chromium (median of 5 loads),
//   the simulation cost (CPU time) of a stage frame in the browser against the desktop build.
// Usage: node tests/host/web/bench.mjs   (after scripts/web --build-only and the release preset's stage_bench)
import { readFileSync, readdirSync, existsSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { servePage, launch, phone, openPage, firstFrame, pageFolder, root } from './support.mjs';

const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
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

  // A stage frame: Proposal3 with the goal run, as bench/stage_bench's BM_StageFrame.
  const script = readFileSync(path.join(root, 'assets/inputs/goal_run.txt'), 'utf8');
  const lastEvent = Math.max(...script.split('\n').filter((l) => /^\d/.test(l)).map((l) => Number(l.split(' ')[0])));
  const frames = lastEvent + 60;
  const context = await browser.newContext(phone);
  const { page } = await openPage(context, server.url);
  await firstFrame(page);
  const bench = process.env.RUNNER_STAGE_BENCH ?? path.join(root, 'build/release/bench/stage_bench');
  if (!existsSync(bench))
    throw new Error(`${bench} is missing: cmake --preset release && cmake --build --preset release --target stage_bench`);
  // The machine is shared, so wall time mostly measures waiting for a core: both sides count
  // CPU time. Native: Google Benchmark's CPU time per frame. Browser: the page's renderer
  // processes' CPU time (chromium's SystemInfo) over R runs of the stage, less that of R runs
  // set up with no frame, per frame. Browser and native take turns, 5 rounds, medians.
  const cdp = await browser.newBrowserCDPSession();
  const rendererCpu = async () => (await cdp.send('SystemInfo.getProcessInfo')).processInfo
    .filter((p) => p.type === 'renderer').reduce((sum, p) => sum + p.cpuTime, 0);
  const runs = 20;
  const pageCpu = async (n) => {
    const before = await rendererCpu();
    await page.evaluate(([count, r]) => Module.ccall('runner_web_bench_stage', 'number',
      ['string', 'number', 'number'], ['/assets/inputs/goal_run.txt', count, r]), [n, runs]);
    return (await rendererCpu()) - before;
  };
  const web = [], native = [];
  for (let round = 0; round < 5; ++round) {
    web.push(((await pageCpu(frames)) - (await pageCpu(0))) * 1e6 / (runs * frames));
    const out = JSON.parse(execFileSync(bench, ['--benchmark_filter=BM_StageFrame$', '--benchmark_format=json'],
      { encoding: 'utf8' }));
    native.push(out.benchmarks[0].cpu_time);
  }
  await context.close();
  const w = median(web), n = median(native);
  console.log(`stage frame (${frames} frames of the goal run), CPU time, medians of 5 rounds: browser ${w.toFixed(1)} µs, ` +
    `native ${n.toFixed(1)} µs, ratio ${(w / n).toFixed(2)}`);
  console.log(`  browser: ${web.map((x) => x.toFixed(1)).join(', ')}; native: ${native.map((x) => x.toFixed(1)).join(', ')}`);
} finally {
  await browser.close();
  await server.close();
}
