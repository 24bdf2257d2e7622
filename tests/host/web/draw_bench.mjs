// Figures of drawn frames in the page for bench/README.md ("Rendering"): on the stage's running
// stretch and on the 10,000- and 100,000-piece long courses, per drawn frame, the median WebGL
// calls, draws and uniform writes, and the median time the page's thread spent in the frame's
// animation-frame callbacks (its CPU time for the frame: the simulation's frames, the renderer and
// WebGL's validation of each call; the GPU process's work is not on it). Counted through the
// wrapped context of webgl_calls.mjs, over `ROUNDS` rounds of 240 animation frames (or as many as
// a minute runs), each in a fresh page; the medians of the rounds' medians.
// Usage: node tests/host/web/draw_bench.mjs   (after scripts/web --build-only; RUNNER_WEB_PAGE
// names another page folder, ROUNDS another count)
import { servePage, launch, phone, openPage, firstFrame, until } from './support.mjs';
import { countWebglCalls, drawnFrames, median, courseScene, loadSceneText } from './webgl_calls.mjs';

const rounds = Number(process.env.ROUNDS ?? 5);
const scenes = ['stage', 10000, 100000];
const figures = Object.fromEntries(scenes.map((s) => [s, []]));
const server = await servePage();
const browser = await launch();
try {
  for (let round = 0; round < rounds; ++round) {
    const context = await browser.newContext(phone);
    await context.addInitScript(countWebglCalls);
    const { page } = await openPage(context, server.url);
    await firstFrame(page);
    await until(page, (s) => s.frame >= 5, 'the character to land');
    await page.touchscreen.tap(195, 332);
    await until(page, (s) => s.speedText !== 'Speed: 0' && s.position[2] > 5, 'the run to start');
    for (const scene of scenes) {
      if (scene !== 'stage') {
        await loadSceneText(page, courseScene(scene));
        await drawnFrames(page, 10, 60000);
      }
      const frames = await drawnFrames(page, 240, 60000);
      const of = (key) => median(frames.map((f) => f[key]));
      figures[scene].push({ calls: of('calls'), draws: of('draws'), uniforms: of('uniforms'), ms: of('ms') });
    }
    await context.close();
  }
} finally {
  await browser.close();
  await server.close();
}
console.log('| scene | WebGL calls | draws | uniform writes | page thread, ms |\n|---|---|---|---|---|');
for (const scene of scenes) {
  const of = (key) => median(figures[scene].map((f) => f[key]));
  const name = scene === 'stage' ? 'the stage, running' : `${scene.toLocaleString('en')}-piece course`;
  console.log(`| ${name} | ${of('calls')} | ${of('draws')} | ${of('uniforms')} | ${of('ms').toFixed(2)} ` +
    `(${figures[scene].map((f) => f.ms.toFixed(2)).join(', ')}) |`);
}
