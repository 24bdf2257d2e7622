// Attribution delivery from the page (Chromium): the outbox's events reach an endpoint that the
// test runs on 127.0.0.1 in order, each with its id; with half the requests failing, with the
// endpoint down for a while, and with the page reloaded while a delivery is under way, none is
// lost and a repeat carries the same id. Every page load records one event (the start scene's
// attribution connect).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { servedPageAndBrowser, phone, openPage, firstFrame } from './support.mjs';

const web = servedPageAndBrowser();

/// An attribution endpoint on 127.0.0.1 (CORS for the page's origin). `answer(request number)`
/// says how to answer the n-th POST: a status, and how long to hold the answer back.
async function endpoint(answer = () => ({ status: 200 })) {
  const got = [];  // every POST: { id, key, sequence, status }
  let posts = 0;
  const server = createServer((request, response) => {
    const cors = {
      'Access-Control-Allow-Origin': request.headers.origin ?? '*',
      'Access-Control-Allow-Methods': 'POST',
      'Access-Control-Allow-Headers': 'content-type, idempotency-key',
    };
    if (request.method === 'OPTIONS') {
      response.writeHead(204, cors).end();
      return;
    }
    let body = '';
    request.on('data', (d) => { body += d; });
    request.on('end', () => {
      const { status, holdMs = 0 } = answer(posts++);
      const event = JSON.parse(body);
      got.push({ id: event.id, key: request.headers['idempotency-key'], sequence: event.sequence, status, body });
      setTimeout(() => response.writeHead(status, cors).end(), holdMs);
    });
  });
  const listen = (port = 0) => new Promise((r) => server.listen(port, '127.0.0.1', r));
  await listen();
  const port = server.address().port;
  return {
    url: `http://127.0.0.1:${port}/events`, port, got,
    // Acknowledged events, each id once, in the order first acknowledged.
    delivered: () => [...new Map(got.filter((g) => g.status === 200).map((g) => [g.id, g])).values()],
    stop: () => new Promise((r) => { server.closeAllConnections?.(); server.close(r); }),
    start: () => listen(port),
  };
}

const pending = (page) => page.evaluate(() => window.runnerOutbox().events.length);
async function waitFor(what, test, timeout = 30000) {
  for (const end = Date.now() + timeout; !(await test());) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}
// Loads the page again and waits for its connect's event (sequence `sequence`) to be recorded,
// in the outbox or already at the endpoint.
async function load(page, url, sequence, endpointGot) {
  await page.goto(url);
  await firstFrame(page);
  await recorded(page, sequence, endpointGot);
}
async function recorded(page, sequence, endpointGot) {
  await waitFor(`event ${sequence}`, async () => {
    const inOutbox = await page.evaluate(() => window.runnerOutbox().events.map((e) => e.sequence));
    return Math.max(0, ...inOutbox, ...endpointGot.map((g) => g.sequence)) >= sequence;
  });
}
// Each id once with its own sequence, sequences 1 … n in order, the header carrying the id.
function assertInOrderOnce(delivered, count) {
  assert.deepEqual(delivered.map((d) => d.sequence), Array.from({ length: count }, (_, i) => i + 1));
  for (const d of delivered) {
    assert.equal(d.key, d.id);
    assert.match(d.id, new RegExp(`^[0-9a-f]{32}-${d.sequence}$`));
  }
}

test('in order with half the requests failing, then with the endpoint down; each reload keeps the event recorded just before it', async (t) => {
  const flaky = await endpoint((n) => ({ status: n % 2 === 0 ? 503 : 200 }));
  const context = await web.browser.newContext(phone);
  t.after(async () => { await context.close(); await flaky.stop(); });
  const { page, problems } = await openPage(context, `${web.server.url}?attribution-endpoint=${encodeURIComponent(flaky.url)}`);
  await firstFrame(page);
  const url = page.url();
  // Each load is reloaded as soon as its event is recorded: the outbox (its id, its events) must
  // already be in the browser's storage by then.
  await recorded(page, 1, flaky.got);
  for (const sequence of [2, 3]) await load(page, url, sequence, flaky.got);
  await waitFor('three events delivered', async () => flaky.delivered().length === 3 && (await pending(page)) === 0);
  assertInOrderOnce(flaky.delivered(), 3);
  // A failed request is sent again, with the same id and body.
  for (const g of flaky.got) assert.equal(g.body, flaky.delivered().find((d) => d.id === g.id).body);

  // The endpoint goes down: the events wait in the outbox, across reloads, until it is back.
  await flaky.stop();
  for (const sequence of [4, 5]) await load(page, url, sequence, flaky.got);
  // Waiting are 4 and 5, and at most an acknowledged event whose removal the reload overtook
  // (it is sent again, with its id).
  await page.waitForTimeout(1000);
  const waiting = await page.evaluate(() => window.runnerOutbox().events.map((e) => e.sequence));
  assert.deepEqual(waiting.filter((s) => s > 3), [4, 5]);
  assert.ok(waiting.every((s) => s > 3 || flaky.delivered().some((d) => d.sequence === s)), `waiting ${waiting}`);
  await flaky.start();
  await page.evaluate(() => window.dispatchEvent(new Event('online')));
  await waitFor('the waiting events delivered', async () => (await pending(page)) === 0);
  assertInOrderOnce(flaky.delivered(), 5);
  assert.deepEqual(problems.filter((p) => !p.includes(`:${flaky.port}/`) && !/Failed to load resource/.test(p)), []);
});

test('a reload while a delivery is under way loses nothing; the repeat carries the same id', async (t) => {
  // The first answer is held back long enough for the page to be reloaded before it comes.
  const slow = await endpoint((n) => ({ status: 200, holdMs: n === 0 ? 3000 : 0 }));
  const context = await web.browser.newContext(phone);
  t.after(async () => { await context.close(); await slow.stop(); });
  const { page, problems } = await openPage(context, `${web.server.url}?attribution-endpoint=${encodeURIComponent(slow.url)}`);
  await firstFrame(page);
  await waitFor('the first request', async () => slow.got.length === 1);
  await load(page, page.url(), 2, slow.got);
  await waitFor('both events delivered', async () => slow.delivered().length === 2 && (await pending(page)) === 0, 40000);
  assertInOrderOnce(slow.delivered(), 2);
  const first = slow.got.filter((g) => g.sequence === 1);
  assert.ok(first.length >= 2, `the first event was sent ${first.length} time(s)`);
  assert.ok(first.every((g) => g.id === first[0].id && g.body === first[0].body));
  assert.deepEqual(problems.filter((p) => !p.includes(`:${slow.port}/`) && !/Failed to load resource/.test(p)), []);
});

test('an endpoint over plain http to another machine is refused and the events kept', async (t) => {
  const context = await web.browser.newContext(phone);
  t.after(() => context.close());
  const { page } = await openPage(context, `${web.server.url}?attribution-endpoint=${encodeURIComponent('http://192.0.2.1/events')}`);
  const warnings = [];
  page.on('console', (m) => { if (m.type() === 'warning') warnings.push(m.text()); });
  await firstFrame(page);
  await waitFor('the refusal', async () => warnings.some((w) => /expected https/.test(w)), 10000);
  assert.equal(await pending(page), 1);
});
