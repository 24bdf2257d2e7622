// What a drawn frame asks of WebGL, counted through a wrapped context (webgl_calls.mjs): on the
// stage's running stretch at most 40 draws and 300 WebGL calls in every drawn frame, none reading
// GL state back; on the 10,000- and 100,000-piece long courses, the median drawn frame within 1.5
// times the stage's median, in draws and in calls. Prints the figures (bench/README.md quotes
// them, with the frames' time on the page's thread).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { servedPageAndBrowser, phone, openPage, firstFrame, until } from './support.mjs';
import { countWebglCalls, drawnFrames, median, courseScene, loadSceneText } from './webgl_calls.mjs';

const web = servedPageAndBrowser();
const kMaxDraws = 40, kMaxCalls = 300, kCourseRatio = 1.5;
const kFrames = 120;

function summary(name, frames) {
  const of = (key) => frames.map((f) => f[key]);
  const line = `${name}: ${frames.length} drawn frames; median ${median(of('draws'))} draws, ${median(of('calls'))} calls ` +
    `(most ${Math.max(...of('calls'))}), ${median(of('uniforms'))} uniform writes, ${median(of('ms')).toFixed(2)} ms on the page's thread`;
  console.log(line);
  return { draws: median(of('draws')), calls: median(of('calls')) };
}

function assertNoReads(name, frames) {
  const reads = [...new Set(frames.flatMap((f) => f.getNames))];
  assert.deepEqual(reads, [], `${name}: a drawn frame read GL state back (${reads.join(', ')})`);
}

test('drawn frames of the stage and the long courses stay within their WebGL calls', async () => {
  const context = await web.browser.newContext(phone);
  await context.addInitScript(countWebglCalls);
  const { page, problems } = await openPage(context, web.server.url);
  await firstFrame(page);
  // The running stretch: START tapped (it stands over the character's head), the run under way.
  await until(page, (s) => s.frame >= 5, 'the character to land');
  await page.touchscreen.tap(195, 332);
  await until(page, (s) => s.speedText !== 'Speed: 0' && s.position[2] > 5, 'the run to start');
  const stageFrames = await drawnFrames(page, kFrames);
  assert.ok(stageFrames.length > kFrames / 4, `only ${stageFrames.length} of ${kFrames} animation frames drew`);
  const stage = summary('stage', stageFrames);
  for (const f of stageFrames) {
    assert.ok(f.draws <= kMaxDraws, `a drawn frame of the stage made ${f.draws} draws (at most ${kMaxDraws})`);
    assert.ok(f.calls <= kMaxCalls, `a drawn frame of the stage made ${f.calls} WebGL calls (at most ${kMaxCalls})`);
  }
  assertNoReads('stage', stageFrames);

  for (const pieces of [10000, 100000]) {
    await loadSceneText(page, courseScene(pieces));
    await drawnFrames(page, 10);  // the first draws file the course and fill the batches
    const frames = await drawnFrames(page, kFrames);
    const course = summary(`${pieces}-piece course`, frames);
    assert.ok(course.draws <= kCourseRatio * stage.draws, `${pieces} pieces: ${course.draws} draws, the stage ${stage.draws}`);
    assert.ok(course.calls <= kCourseRatio * stage.calls, `${pieces} pieces: ${course.calls} calls, the stage ${stage.calls}`);
    assertNoReads(`${pieces}-piece course`, frames);
  }
  assert.deepEqual(problems, []);
  await context.close();
});
