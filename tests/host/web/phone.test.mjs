// What a phone player expects of the page (Chromium, 390 × 844 at device scale 3, touch): the
// pause control, a hidden page and a lost focus pause the game behind its panel until Resume; the
// pause key; the sound setting kept with the page's saved data and applied at once; sound starts
// with the first tap; the sounds and vibrations a run starts are those its trace lists.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { servedPageAndBrowser, phone, openPage, firstFrame, state, until, setHidden } from './support.mjs';

const web = servedPageAndBrowser();

// The middle of a UI element on the page (CSS pixels from the top-left).
async function middleOf(page, id) {
  const [e, s] = await Promise.all([page.evaluate((i) => window.runnerElement(i), id), state(page)]);
  assert.ok(e, `no element ${id}`);
  const [x, y, w, h] = e.box;
  return { x: x + w / 2, y: s.screen[1] - (y + h / 2), shown: e.shown };
}
async function tap(page, id) {
  const at = await middleOf(page, id);
  assert.ok(at.shown, `${id} is not shown`);
  await page.touchscreen.tap(at.x, at.y);
}
async function framesStill(page, ms) {
  const before = (await state(page)).frame;
  await page.waitForTimeout(ms);
  return (await state(page)).frame === before;
}
const shown = async (page, id) => (await page.evaluate((i) => window.runnerElement(i), id)).shown;

async function startRun(page) {
  await until(page, (s) => s.frame >= 5, 'the character to land');
  await tap(page, 'startButton');
  await until(page, (s) => s.speedText !== 'Speed: 0', 'the run to start');
}

test('the pause control stops the run behind the panel; Resume goes on; the sound setting is kept', async () => {
  const context = await web.browser.newContext(phone);
  const { page, problems } = await openPage(context, web.server.url);
  await firstFrame(page);
  await startRun(page);
  assert.equal(await shown(page, 'pausePanel'), false);
  await tap(page, 'pauseButton');
  const paused = await until(page, (s) => s.paused, 'the pause');
  assert.equal(await shown(page, 'pausePanel'), true);
  assert.ok(await framesStill(page, 1000), 'frames ran while paused');
  // A press beside the controls does nothing; the sound control turns the setting over at once.
  await page.touchscreen.tap(40, 700);
  assert.equal((await state(page)).paused, true);
  await tap(page, 'soundButton');
  await until(page, (s) => s.sound === false, 'the sound off');
  assert.equal((await state(page)).frame, paused.frame, 'the sound control ran a frame');
  await tap(page, 'resumeButton');
  await until(page, (s) => !s.paused && s.frame > paused.frame + 10, 'the run to go on');
  assert.equal(await shown(page, 'pausePanel'), false);

  // The setting is the page's saved data: still off after a reload.
  await page.evaluate(() => window.runnerStore.saved());
  assert.equal(await page.evaluate(() => window.runnerStore.get('sound')), 'off');
  await page.reload();
  await firstFrame(page);
  assert.equal((await state(page)).sound, false);
  assert.deepEqual(problems, []);
  await context.close();
});

test('a hidden page and a lost focus pause behind the panel; shown again it waits; Escape and P resume', async () => {
  const context = await web.browser.newContext(phone);
  const { page, problems } = await openPage(context, web.server.url);
  await firstFrame(page);
  await startRun(page);
  await setHidden(page, true);
  await until(page, (s) => s.paused, 'the pause');
  await setHidden(page, false);
  assert.ok(await framesStill(page, 1000), 'shown again, the game went on without Resume');
  assert.equal(await shown(page, 'pausePanel'), true);
  await page.keyboard.press('Escape');
  const resumed = await until(page, (s) => !s.paused, 'Escape to resume');
  await until(page, (s) => s.frame > resumed.frame + 5, 'frames after Escape');

  await page.evaluate(() => window.dispatchEvent(new FocusEvent('blur')));
  await until(page, (s) => s.paused, 'a lost focus to pause');
  assert.ok(await framesStill(page, 500));
  await page.keyboard.press('p');
  await until(page, (s) => !s.paused, 'P to resume');
  assert.deepEqual(problems, []);
  await context.close();
});

test('sound starts with the first tap; the sounds and vibrations of a run are those its trace lists, at its frames', async () => {
  // At device scale 1 the software renderer keeps up with the 60 frames a second of the run.
  const context = await web.browser.newContext({ ...phone, deviceScaleFactor: 1 });
  // Counts every sound the page starts and every vibration it asks for, with the game's frame.
  await context.addInitScript(() => {
    window.startedSounds = [];
    window.vibrations = [];
    const start = AudioBufferSourceNode.prototype.start;
    AudioBufferSourceNode.prototype.start = function(...args) {
      window.startedSounds.push({ frame: window.runnerFrame(), clip: this.buffer.runnerClip });
      return start.apply(this, args);
    };
    navigator.vibrate = (ms) => { window.vibrations.push({ frame: window.runnerFrame(), ms }); return true; };
  });
  const { page, problems } = await openPage(context, web.server.url);
  await firstFrame(page);
  const audioState = () => page.evaluate(() => window.runnerAudioState());
  assert.notEqual(await audioState(), 'running', 'sound ran before any tap');
  await page.touchscreen.tap(30, 800);  // beside every control
  await page.waitForFunction(() => window.runnerAudioState() === 'running', null, { timeout: 5000 });

  const frames = 680;
  assert.equal(await page.evaluate(() => window.runnerPlayScript('Proposal3', '/assets/inputs/goal_run.txt')), '');
  await until(page, (s) => s.frame >= frames, `${frames} frames of the goal run`, 60000);
  const started = await page.evaluate(() => window.startedSounds);
  const vibrations = await page.evaluate(() => window.vibrations);
  const trace = (await page.evaluate((n) => Module.ccall('runner_web_replay', 'string',
    ['string', 'number', 'number', 'string', 'string'], ['Proposal3', n, Math.fround(1 / 60), '/assets/inputs/goal_run.txt',
      'stage.GameManager.stageCear']), frames)).trimEnd().split('\n').map((l) => JSON.parse(l));
  const listed = trace.flatMap((f) => (f.sounds ?? []).map((s) => ({ frame: f.frame, clip: s.clip })));
  assert.ok(listed.length > 0, 'the goal run plays no sound');
  assert.deepEqual(started.filter((s) => s.frame <= frames), listed);
  // A vibration with each landing, and one at the goal.
  const goal = trace.find((f) => f.watch['stage.GameManager.stageCear'] === true).frame;
  const vibrated = vibrations.filter((v) => v.frame <= frames).map((v) => v.frame);
  for (const s of listed) assert.ok(vibrated.includes(s.frame), `no vibration with the sound at frame ${s.frame}`);
  assert.ok(vibrated.includes(goal), `no vibration at the goal (frame ${goal}): ${vibrated}`);
  assert.deepEqual(problems, []);
  await context.close();
});
