// Counting the page's WebGL calls from outside it: an init script, run before the page's own code,
// wraps every method of WebGL2RenderingContext's prototype with a counter, and wraps
// requestAnimationFrame so that each animation frame's calls (and the time its callbacks took on
// the page's thread) are recorded apart. The page's own code is not changed. A drawn frame is one
// whose callbacks drew something.

/// The init script (a function for context.addInitScript): after it, window.webglFrames holds
/// one record per animation frame: { calls, draws, uniforms, gets, ms }.
export function countWebglCalls() {
  const frames = [];
  let current = null;
  const proto = WebGL2RenderingContext.prototype;
  for (const name of Object.getOwnPropertyNames(proto)) {
    const descriptor = Object.getOwnPropertyDescriptor(proto, name);
    if (typeof descriptor.value !== 'function' || name === 'constructor') continue;
    const original = descriptor.value;
    const draw = /^draw(Arrays|Elements|RangeElements)/.test(name);
    const uniform = /^uniform(\d|Matrix)/.test(name);
    // Every call that reads state back from the GL (which stalls a browser's GPU process).
    const get = /^(get|is|checkFramebufferStatus|readPixels|finish)/.test(name);
    proto[name] = function (...args) {
      if (current) {
        ++current.calls;
        if (draw) ++current.draws;
        if (uniform) ++current.uniforms;
        if (get) {
          ++current.gets;
          current.getNames.add(name);
        }
      }
      return original.apply(this, args);
    };
  }
  const request = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => request((time) => {
    current = { calls: 0, draws: 0, uniforms: 0, gets: 0, getNames: new Set(), ms: 0 };
    const start = performance.now();
    try {
      callback(time);
    } finally {
      current.ms = performance.now() - start;
      frames.push({ ...current, getNames: [...current.getNames] });
      current = null;
    }
  });
  window.webglFrames = frames;
}

/// The drawn frames among the next `count` animation frames the page runs; with `within` ms, those
/// of as many as ran by then (a page slow enough to run fewer is measured on fewer).
export async function drawnFrames(page, count, within = 0) {
  const start = await page.evaluate(() => window.webglFrames.length);
  try {
    await page.waitForFunction((n) => window.webglFrames.length >= n, start + count, { timeout: within || 120000 });
  } catch (e) {
    if (!within) throw e;
  }
  return page.evaluate(([from, n]) => window.webglFrames.slice(from, from + n).filter((f) => f.draws > 0),
    [start, count]);
}

export const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];

/// A course of `pieces` ground pieces as the long-course scenes lay them out (6 × 1 × 2 boxes
/// along z under one bundle, each fading with its own GroundDissolveController), run over by an
/// object moving at 10 units a second with a camera riding behind it as the stage's follows its
/// character, of the game's own types only (the page knows no others). The mover steps along its
/// own +x (AutoMoveAndDestroy), so it is turned to face +z and its camera turned back.
export function courseScene(pieces) {
  const objects = [
    { id: 'runner', tag: 'Player', position: [0, 1, 0], rotation: [0, -90, 0], components: [
      { type: 'AutoMoveAndDestroy', moveSpeed: 10, lifeTime: 1e9 }],
    children: [{ id: 'camera', position: [-7, 3, 0], rotation: [12, 90, 0], components: [
      { type: 'Camera', isMain: true, farClip: 600 }] }] },
    { id: 'GroundBundle', children: Array.from({ length: pieces }, (_, i) => (
      { id: `p${i}`, template: 'piece', position: [0, -0.5, i * 2] })) },
  ];
  return JSON.stringify({
    settings: { layers: { 0: 'Default', 8: 'Ground' } },
    templates: [{ id: 'piece', tag: 'Ground', layer: 'Ground', components: [
      { type: 'BoxCollider', size: [6, 1, 2] },
      { type: 'Renderer', material: 'materials/ground.json', size: [6, 1, 2] },
      { type: 'GroundDissolveController', player: 'runner' }] }],
    objects,
  });
}

/// Replaces the page's scene by `text` (the page's scene-from-text hook, which takes it in parts).
export async function loadSceneText(page, text) {
  const problem = await page.evaluate((t) => {
    const part = 1 << 16;
    let answer = '';
    for (let at = 0; at < t.length; at += part)
      answer = Module.ccall('runner_web_load_scene_text', 'string', ['string', 'number'],
        [t.slice(at, at + part), at + part >= t.length ? 1 : 0]);
    return answer;
  }, text);
  if (problem !== '') throw new Error(`the scene does not load: ${problem}`);
}
