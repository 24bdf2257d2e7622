// Sequences in the browser build: a sequence hands control to the one awaiting it, and to one it
// awaits, as a tail call, so that long chains of them run in the page's call stack.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { servedPageAndBrowser, phone, openPage, firstFrame } from './support.mjs';

const web = servedPageAndBrowser();

test('a hundred thousand sequences awaited one after another, or nested, run to their end in the page', async () => {
  const context = await web.browser.newContext(phone);
  const { page, problems } = await openPage(context, web.server.url);
  await firstFrame(page);
  const links = 100000;
  const ended = await page.evaluate((n) => Module.ccall('runner_web_sequence_chain', 'number', ['number'], [n]), links);
  assert.equal(ended, 2 * links + 2);
  await context.close();
  assert.deepEqual(problems, []);
});
