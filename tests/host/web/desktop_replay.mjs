// Runs as the desktop build traces them and as the page replays them, for the replay tests of each
// browser engine: the desktop trace of a `runner sim`, the module's replay of the same frames in
// the page, and the shipped goal run (assets/inputs/goal_run.txt over Proposal3) compared frame for
// frame.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { root } from './support.mjs';

const native = process.env.RUNNER_NATIVE ?? path.join(root, 'build/default/src/app/runner');
/// The fixed frame time of replays, as `runner sim` reads its default.
export const frameTime = Math.fround(1 / 60);

/// The desktop build's `runner sim` with `args` (a data folder of its own), one trace line a frame.
export function desktopTrace(args) {
  assert.ok(existsSync(native), `${native} is missing: build the default preset first`);
  const data = mkdtempSync(path.join(tmpdir(), 'runner-replay-'));
  try {
    return execFileSync(native, ['--data', data, 'sim', ...args], { encoding: 'utf8', maxBuffer: 256 << 20 })
      .trimEnd().split('\n');
  } finally {
    rmSync(data, { recursive: true, force: true });
  }
}

/// Run inside the page: the module's replay of `file` ('' for none) over `scene` for `n` frames of
/// `step` seconds with the watches `w` (one a line), its trace as text.
export function replayInPage([scene, n, step, file, w]) {
  return Module.ccall('runner_web_replay', 'string', ['string', 'number', 'number', 'string', 'string'],
    [scene, n, step, file, w]);
}

const goalFrames = 680;
const goalWatches = ['player.position', 'player.PlayerScript.playerHelth', 'player.PlayerScript.isGround',
  'player.PlayerScript.runSpeed', 'player.Animator.param.AirDrop', 'stage.GameManager.stageCear',
  'stage.GameManager.gameOver', 'mainCamera.position', 'damageZone.position', 'speedText.Text.text'];

/// The position and state of every object a `runner sim` with `args` has or makes (each frame's
/// `created` list names those it makes), as watches; `ids` are the objects.
export function everyObject(args) {
  const ids = [];
  for (const line of desktopTrace(args)) for (const o of JSON.parse(line).created ?? []) ids.push(o.id);
  return { ids, watches: ids.flatMap((id) => [`${id}.position`, `${id}.active`]) };
}

/// The desktop build's trace of the goal run, and `request`, the argument that `replayInPage`
/// takes to replay the same frames with the same watches; with `everyObject`, the watches take in
/// every object of the run as well.
export function desktopGoalRun({ everyObject: all = false } = {}) {
  const args = ['--scene', 'Proposal3', '--frames', String(goalFrames), '--input',
    path.join(root, 'assets/inputs/goal_run.txt')];
  const watches = all ? [...goalWatches, ...everyObject(args).watches] : goalWatches;
  const lines = desktopTrace([...args, ...watches.flatMap((w) => ['--watch', w])]);
  return { lines, request: ['Proposal3', goalFrames, frameTime, '/assets/inputs/goal_run.txt', watches.join('\n')] };
}

/// The first frame whose stageCear is true, and the health then.
function goal(lines) {
  for (const line of lines) {
    const f = JSON.parse(line);
    if (f.watch['stage.GameManager.stageCear'] === true)
      return { frame: f.frame, health: f.watch['player.PlayerScript.playerHelth'] };
  }
  return null;
}

/// Asserts that the trace lines `browser` are `desktop`'s, byte for byte; at the first frame that
/// differs, names the first watches that differ there.
export function assertSameFrames(desktop, browser) {
  assert.equal(browser.length, desktop.length);
  for (let i = 0; i < desktop.length; ++i) {
    if (browser[i] === desktop[i]) continue;
    const a = JSON.parse(desktop[i]).watch, b = JSON.parse(browser[i]).watch;
    const differing = Object.keys(a).filter((k) => JSON.stringify(a[k]) !== JSON.stringify(b[k]))
      .map((k) => `${k}: desktop ${JSON.stringify(a[k])}, browser ${JSON.stringify(b[k])}`);
    assert.fail(`frame ${i + 1} differs: ${differing.slice(0, 5).join('; ') || 'outside the watches'}`);
  }
}

/// Asserts that the page's trace `text` is the desktop goal run's, frame for frame and byte for
/// byte; returns a line saying where the goal was reached.
export function compareWithDesktop(text, desktop) {
  assert.ok(!text.startsWith('error: '), text);
  const browserLines = text.trimEnd().split('\n');
  assert.equal(desktop.lines.length, goalFrames);
  const reached = goal(desktop.lines);
  assert.ok(reached, 'the desktop run does not reach the goal');
  assert.deepEqual(goal(browserLines), reached);
  assertSameFrames(desktop.lines, browserLines);
  return `replay: goal at frame ${reached.frame} with health ${reached.health}; all ${goalFrames} frames byte-identical`;
}
