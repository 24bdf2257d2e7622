// The shipped goal run replayed inside the browser build at the fixed frame time gives the
// desktop build's run: the goal at the same frame with the same health, and the same trace.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { servedPageAndBrowser, phone, openPage, firstFrame, root } from './support.mjs';

const native = process.env.RUNNER_NATIVE ?? path.join(root, 'build/default/src/app/runner');
const frames = 680;
const dt = Math.fround(1 / 60);
const watches = ['player.position', 'player.PlayerScript.playerHelth', 'player.PlayerScript.isGround',
  'player.PlayerScript.runSpeed', 'player.Animator.param.AirDrop', 'stage.GameManager.stageCear',
  'stage.GameManager.gameOver', 'mainCamera.position', 'damageZone.position', 'speedText.Text.text'];

const web = servedPageAndBrowser();

/// The first frame whose stageCear is true, and the health then.
function goal(lines) {
  for (const line of lines) {
    const f = JSON.parse(line);
    if (f.watch['stage.GameManager.stageCear'] === true)
      return { frame: f.frame, health: f.watch['player.PlayerScript.playerHelth'] };
  }
  return null;
}

test('goal_run.txt replayed in the browser reaches the goal as on the desktop, frame for frame', async (t) => {
  assert.ok(existsSync(native), `${native} is missing: build the default preset first`);
  const data = mkdtempSync(path.join(tmpdir(), 'runner-replay-'));
  t.after(() => rmSync(data, { recursive: true, force: true }));
  const desktop = execFileSync(native, ['--data', data, 'sim', '--scene', 'Proposal3', '--frames', String(frames),
    '--input', path.join(root, 'assets/inputs/goal_run.txt'), ...watches.flatMap((w) => ['--watch', w])],
  { encoding: 'utf8', maxBuffer: 64 << 20 }).trimEnd().split('\n');

  const context = await web.browser.newContext(phone);
  const { page, problems } = await openPage(context, web.server.url);
  await firstFrame(page);
  const text = await page.evaluate(([n, step, w]) => Module.ccall('runner_web_replay', 'string',
    ['string', 'number', 'number', 'string', 'string'], ['Proposal3', n, step, '/assets/inputs/goal_run.txt', w]),
  [frames, dt, watches.join('\n')]);
  assert.ok(!text.startsWith('error: '), text);
  const browserLines = text.trimEnd().split('\n');
  await context.close();

  assert.equal(browserLines.length, frames);
  assert.equal(desktop.length, frames);
  const reached = goal(desktop);
  assert.ok(reached, 'the desktop run does not reach the goal');
  assert.deepEqual(goal(browserLines), reached);

  let same = 0, firstDifference = null;
  for (let i = 0; i < frames; ++i) {
    if (browserLines[i] === desktop[i]) ++same;
    else firstDifference ??= { frame: i + 1, desktop: desktop[i], browser: browserLines[i] };
  }
  t.diagnostic(`replay: goal at frame ${reached.frame} with health ${reached.health} in both; ` +
    `${same} of ${frames} frames byte-identical`);
  assert.equal(same, frames, `first differing frame: ${JSON.stringify(firstDifference, null, 1)}`);
  assert.deepEqual(problems, []);
});

// The opening as a player first sees it: the page starts from Startup, which hands over to the
// stage, and the character waits at START while the stage's spawner sends its fireballs. Every
// object of that opening (the copies the stage makes from its templates included) is where the
// desktop build has it, in every frame.
test('the opening from Startup is the same world in the browser as on the desktop, object for object', async (t) => {
  assert.ok(existsSync(native), `${native} is missing: build the default preset first`);
  const data = mkdtempSync(path.join(tmpdir(), 'runner-opening-'));
  t.after(() => rmSync(data, { recursive: true, force: true }));
  const opening = 300;  // five seconds: three fireballs
  const sim = (extra) => execFileSync(native, ['--data', data, 'sim', '--scene', 'Startup', '--frames', String(opening),
    ...extra], { encoding: 'utf8', maxBuffer: 256 << 20 }).trimEnd().split('\n');
  const ids = [];
  for (const line of sim([])) for (const o of JSON.parse(line).created ?? []) ids.push(o.id);
  assert.ok(ids.includes('fireball#3'), `the opening makes no fireball: ${ids.slice(-5)}`);
  const all = ids.flatMap((id) => [`${id}.position`, `${id}.active`]);
  const desktop = sim(all.flatMap((w) => ['--watch', w]));

  const context = await web.browser.newContext(phone);
  const { page, problems } = await openPage(context, web.server.url);
  await firstFrame(page);
  const text = await page.evaluate(([n, step, w]) => Module.ccall('runner_web_replay', 'string',
    ['string', 'number', 'number', 'string', 'string'], ['Startup', n, step, '', w]), [opening, dt, all.join('\n')]);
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
