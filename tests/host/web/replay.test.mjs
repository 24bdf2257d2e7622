// The shipped goal run replayed inside the browser build at the fixed frame time gives the
// desktop build's run: the goal at the same frame with the same health, and the same trace.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { servedPageAndBrowser, phone, openPage, firstFrame } from './support.mjs';
import { frameTime, desktopTrace, desktopGoalRun, replayInPage, compareWithDesktop } from './desktop_replay.mjs';

const web = servedPageAndBrowser();

test('goal_run.txt replayed in the browser reaches the goal as on the desktop, frame for frame', async (t) => {
  const desktop = desktopGoalRun();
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
  const sim = (extra) => desktopTrace(['--scene', 'Startup', '--frames', String(opening), ...extra]);
  const ids = [];
  for (const line of sim([])) for (const o of JSON.parse(line).created ?? []) ids.push(o.id);
  assert.ok(ids.includes('fireball#3'), `the opening makes no fireball: ${ids.slice(-5)}`);
  const all = ids.flatMap((id) => [`${id}.position`, `${id}.active`]);
  const desktop = sim(all.flatMap((w) => ['--watch', w]));

  const context = await web.browser.newContext(phone);
  const { page, problems } = await openPage(context, web.server.url);
  await firstFrame(page);
  const text = await page.evaluate(replayInPage, ['Startup', opening, frameTime, '', all.join('\n')]);
  assert.ok(!text.startsWith('error: '), text);
  const browserLines = text.trimEnd().split('\n');
  await context.close();

  assert.equal(browserLines.length, opening);
  for (let i = 0; i < opening; ++i) {
    if (browserLines[i] === desktop[i]) continue;
    const a = JSON.parse(desktop[i]).watch, b = JSON.parse(browserLines[i]).watch;
    const differing = Object.keys(a).filter((k) => JSON.stringify(a[k]) !== JSON.stringify(b[k]))
      .map((k) => `${k}: desktop ${JSON.stringify(a[k])}, browser ${JSON.stringify(b[k])}`);
    assert.fail(`frame ${i + 1} differs (${ids.length} objects watched): ${differing.slice(0, 5).join('; ') || 'outside the watches'}`);
  }
  t.diagnostic(`opening: ${opening} frames of ${ids.length} objects the same in both`);
  assert.deepEqual(problems, []);
});
