// The stage frame's cost in a browser against the desktop build, for the browser benchmarks of
// each engine: Proposal3 with the goal run (its last event and one second more), as
// bench/stage_bench's BM_StageFrame plays it.
import { readFileSync, existsSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { availableParallelism } from 'node:os';
import path from 'node:path';
import { root } from './support.mjs';

export const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];

const script = readFileSync(path.join(root, 'assets/inputs/goal_run.txt'), 'utf8');
const lastEvent = Math.max(...script.split('\n').filter((l) => /^\d/.test(l)).map((l) => Number(l.split(' ')[0])));
/// The frames of one run, and the runs the page plays for one measurement.
export const stageFrames = lastEvent + 60;
export const stageRuns = 20;

/// Run inside the page: `runs` runs of `count` frames of the stage, each in a fresh host (the
/// set-up alone with `count` 0).
export function benchInPage([count, runs]) {
  return Module.ccall('runner_web_bench_stage', 'number', ['string', 'number', 'number'],
    ['/assets/inputs/goal_run.txt', count, runs]);
}

/// A process's main thread's time on a CPU in seconds (the first field of its schedstat, in
/// nanoseconds): the thread that runs a page's script and WebAssembly, in either engine. Its other
/// threads (the compositor's, a rasteriser's, the compilers') are left out.
export const mainThreadCpu = (pid) => Number(readFileSync(`/proc/${pid}/task/${pid}/schedstat`, 'utf8').split(' ')[0]) / 1e9;

/// The machine is shared, so wall time mostly measures waiting for a core: both sides count CPU
/// time. Native: Google Benchmark's CPU time per frame. Page: `pageCpu(count)`, the CPU seconds its
/// main thread spent on `stageRuns` runs of `count` frames, less that of as many runs with no
/// frame, per frame. After three untimed measurements, page and native take turns, 5 rounds. Both
/// run on one CPU (`RUNNER_BENCH_CPU`, else the last): `pagePids`, the page's processes, are pinned
/// to it with every thread and the native benchmark runs there too, so that neither side moves
/// between CPUs in the middle of a run. Resolves to both sides' rounds in microseconds a frame.
export async function stageFrameCost(pageCpu, pagePids) {
  const bench = process.env.RUNNER_STAGE_BENCH ?? path.join(root, 'build/release/bench/stage_bench');
  if (!existsSync(bench))
    throw new Error(`${bench} is missing: cmake --preset release && cmake --build --preset release --target stage_bench`);
  const cpu = process.env.RUNNER_BENCH_CPU ?? String(availableParallelism() - 1);
  for (const pid of pagePids) execFileSync('taskset', ['--all-tasks', '--cpu-list', '--pid', cpu, String(pid)], { stdio: 'ignore' });
  // Three measurements first, untimed: an engine compiles the hot functions again, optimised, once
  // they have run for a while (WebKit's takes two or three measurements' runs to settle).
  for (let i = 0; i < 3; ++i) await pageCpu(stageFrames);
  const web = [], native = [];
  for (let round = 0; round < 5; ++round) {
    web.push(((await pageCpu(stageFrames)) - (await pageCpu(0))) * 1e6 / (stageRuns * stageFrames));
    const out = JSON.parse(execFileSync('taskset', ['--cpu-list', cpu, bench, '--benchmark_filter=BM_StageFrame$',
      '--benchmark_format=json'], { encoding: 'utf8' }));
    native.push(out.benchmarks[0].cpu_time);
  }
  return { web, native };
}

/// The line for bench/README of a stageFrameCost result.
export function stageFrameLine(engine, { web, native }) {
  const w = median(web), n = median(native);
  return `stage frame (${stageFrames} frames of the goal run), CPU time, medians of 5 rounds: ${engine} ${w.toFixed(1)} µs, ` +
    `native ${n.toFixed(1)} µs, ratio ${(w / n).toFixed(2)}\n` +
    `  ${engine}: ${web.map((x) => x.toFixed(1)).join(', ')}; native: ${native.map((x) => x.toFixed(1)).join(', ')}`;
}
