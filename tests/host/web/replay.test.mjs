// The shipped goal run replayed inside the browser build at the fixed frame time gives the
// desktop build's run: the goal at the same frame with the same health, and the same trace, every
// object the run has and makes (the copies made from templates included) in the same place.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { servedPageAndBrowser, phone, openPage, firstFrame } from './support.mjs';
import { frameTime, desktopTrace, desktopGoalRun, replayInPage, compareWithDesktop, everyObject, assertSameFrames }
  from './desktop_replay.mjs';

const web = servedPageAndBrowser();

test('goal_run.txt replayed in the browser reaches the goal as on the desktop, frame for frame', async (t) => {
  const desktop = desktopGoalRun({ everyObject: true });
  const context = await web.browser.newContext(phone);
  const { page, problems } = await openPage(context, web.server.url);
  await firstFrame(page);
  const text = await page.evaluate(replayInPage, desktop.request);
  await context.close();
  t.diagnostic(compareWithDesktop(text, desktop));
  assert.deepEqual(problems, []);
});

// The opening as a player first sees it: the page starts from Startup, which hands over to the
// stage, and the character waits at START while the stage's spawner sends its fireballs. Every
// object of that opening (the copies the stage makes from its templates included) is where the
// desktop build has it, in every frame.
test('the opening from Startup is the same world in the browser as on the desktop, object for object', async (t) => {
  const opening = 300;  // five seconds: three fireballs
  const args = ['--scene', 'Startup', '--frames', String(opening)];
  const { ids, watches } = everyObject(args);
  assert.ok(ids.includes('fireball#3'), `the opening makes no fireball: ${ids.slice(-5)}`);
  const desktop = desktopTrace([...args, ...watches.flatMap((w) => ['--watch', w])]);

  const context = await web.browser.newContext(phone);
  const { page, problems } = await openPage(context, web.server.url);
  await firstFrame(page);
  const text = await page.evaluate(replayInPage, ['Startup', opening, frameTime, '', watches.join('\n')]);
  await context.close();
  assert.ok(!text.startsWith('error: '), text);
  assertSameFrames(desktop, text.trimEnd().split('\n'));
  t.diagnostic(`opening: ${opening} frames of ${ids.length} objects the same in both`);
  assert.deepEqual(problems, []);
});
