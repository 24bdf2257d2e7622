// Figures of the browser build for bench/README.md ("Browser"), in one run on this machine:
//   the page's weight (each file raw and gzipped),
//   navigation to the first drawn frame on localhost in headless chromium (median of 5 loads),
//   the simulation cost of a stage frame in the browser against the desktop build (median of 5).
// Usage: node tests/web/bench.mjs   (after scripts/web --build-only and the release preset's stage_bench)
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
  const webMicros = await page.evaluate((n) => Module.ccall('runner_web_bench_stage', 'number',
    ['string', 'number', 'number'], ['/assets/inputs/goal_run.txt', n, 5]), frames);
  await context.close();
  const bench = process.env.RUNNER_STAGE_BENCH ?? path.join(root, 'build/release/bench/stage_bench');
  let nativeMicros = NaN;
  if (existsSync(bench)) {
    const out = JSON.parse(execFileSync(bench, ['--benchmark_filter=BM_StageFrame$', '--benchmark_repetitions=5',
      '--benchmark_report_aggregates_only=true', '--benchmark_format=json'], { encoding: 'utf8' }));
    nativeMicros = out.benchmarks.find((b) => b.aggregate_name === 'median').real_time;
  } else {
    console.log(`(${bench} is missing: cmake --preset release && cmake --build --preset release --target stage_bench)`);
  }
  console.log(`stage frame (${frames} frames of the goal run): browser ${webMicros.toFixed(1)} µs, ` +
    `native ${nativeMicros.toFixed(1)} µs, ratio ${(webMicros / nativeMicros).toFixed(2)}`);
} finally {
  await browser.close();
  await server.close();
}
