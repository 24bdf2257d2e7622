// Figures of the browser build in WebKit for bench/README.md ("Browser"), beside bench.mjs's
// chromium ones, in one run on this machine: WebKitGTK's MiniBrowser on a phone's window
// (390 × 844 CSS pixels at device scale 3, as the chromium figures), the page from a local server.
//   navigation to the first drawn frame (median of 5 loads, each in a fresh profile), and a reload
//     of the page in the same profile after each;
//   the simulation cost (CPU time) of a stage frame in WebKit against the desktop build.
// Usage: node tests/host/web/bench_webkit.mjs   (after scripts/web --build-only and the release
// preset's stage_bench)
import { readFileSync, readdirSync } from 'node:fs';
import { startWebKit, inPage, firstFrame } from './webkit_support.mjs';
import { median, stageRuns, benchInPage, mainThreadCpu, stageFrameCost, stageFrameLine } from './bench_stage.mjs';


/// The command of a process and its parent, from its /proc stat file (the command sits in
/// parentheses and may hold spaces, so the fields after it are counted from its closing one).
function processOf(pid) {
  const text = readFileSync(`/proc/${pid}/stat`, 'utf8');
  return { pid, command: text.slice(text.indexOf('(') + 1, text.lastIndexOf(')')),
    parent: Number(text.slice(text.lastIndexOf(')') + 2).split(' ')[1]) };
}
/// The WebKit web processes below `ancestor`: those that run pages' script and WebAssembly (and
/// Mesa's rasteriser threads that draw their frames, not a GPU process as in chromium).
function webProcesses(ancestor) {
  const processes = [];
  for (const name of readdirSync('/proc').filter((n) => /^\d+$/.test(n))) {
    try {
      processes.push(processOf(Number(name)));
    } catch {}  // gone since the listing
  }
  const below = new Set([ancestor]);
  for (let grew = true; grew;) {
    grew = false;
    for (const p of processes) if (!below.has(p.pid) && below.has(p.parent)) { below.add(p.pid); grew = true; }
  }
  return processes.filter((p) => below.has(p.pid) && p.command.startsWith('WebKitWebProces')).map((p) => p.pid);
}

const firstFrameTime = (driver) => inPage(driver, () => performance.getEntriesByName('runner-first-frame')[0].startTime);

// Navigation to the first drawn frame: each load in a fresh profile (a new browser), then a reload
// in that profile, at the device scale of chromium's figures.
const phone = await startWebKit({ scale: 3 });
try {
  const fresh = [], again = [];
  for (let i = 0; i < 5; ++i) {
    const driver = await phone.session();
    try {
      await driver.get(phone.url);
      await firstFrame(driver);
      fresh.push(await firstFrameTime(driver));
      await driver.navigate().refresh();
      await firstFrame(driver);
      again.push(await firstFrameTime(driver));
    } finally {
      await driver.quit();
    }
  }
  const list = (xs) => xs.map((t) => t.toFixed(0)).join(', ');
  console.log(`navigation to first drawn frame in WebKit: median ${median(fresh).toFixed(0)} ms (${list(fresh)}); ` +
    `reloaded in the same profile: median ${median(again).toFixed(0)} ms (${list(again)})`);
} finally {
  await phone.close();
}

// A stage frame: the web process's main thread's CPU time, read from /proc. At device scale 1:
// the rasteriser's threads in the same process then draw little beside the measured thread.
const webkit = await startWebKit({ scale: 1 });
try {
  const driver = await webkit.session();
  try {
    await driver.get(webkit.url);
    await firstFrame(driver);
    const version = await inPage(driver, () => navigator.userAgent);
    const pids = webProcesses(webkit.driverPid);
    const cpu = () => pids.reduce((sum, pid) => sum + mainThreadCpu(pid), 0);
    const cost = await stageFrameCost(async (count) => {
      const before = cpu();
      await inPage(driver, benchInPage, [count, stageRuns]);
      return cpu() - before;
    }, pids);
    console.log(stageFrameLine('WebKit', cost));
    console.log(`  (${version})`);
  } finally {
    await driver.quit();
  }
} finally {
  await webkit.close();
}
