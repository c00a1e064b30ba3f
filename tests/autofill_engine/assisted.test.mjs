// Assisted matching through the stand-in native handler: the request body,
// the reply table, and that a failed fill keeps its key for later passes.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchBrowser, enginePage, NativeStandIn, chatBody, startFill, credentials, waitFor, sleep } from './harness.mjs';

let server, browser;

// The rules score "memberno" at 35 on this field; the validation finds it by name.
const PAGE = `<!doctype html><body><form>
<label for="vn">Mitgliedsnummer</label><input id="vn" name="memberno_x">
<input id="pw" type="password" name="password">
</form></body>`;

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
  server.route('/form', PAGE);
});
after(async () => {
  await browser?.close();
  await server?.close();
});

async function run(replies, { key = 'native', data = { memberno: 'M-77', password: 'pw-secret' }, html } = {}) {
  const native = new NativeStandIn('127.0.0.1');
  native.replyWith(...replies);
  const { page, logs, context } = await enginePage(browser, { native });
  if (html) server.route('/custom', html);
  await page.goto(server.url(html ? '/custom' : '/form'));
  await startFill(page, credentials(data), { key });
  // The assisted pass follows the manual pass and its retry; then its reply.
  await waitFor(() => logs.some((l) => l.startsWith('[VX Autofill] Retry fill done') || l.startsWith('[VX Autofill] No fields')), 8000);
  await waitFor(() => native.chatRequests.length > 0, 600);
  await waitFor(() => logs.some((l) => /^\[VX Autofill\] (AI fill done|OpenAI)/.test(l)), 600);
  await sleep(200);
  const vn = await page.$eval('#vn', (e) => e.value).catch(() => null);
  return { native, logs, vn, page, context };
}

const reply = (content, extra = {}) => Object.assign({ body: chatBody(content) }, extra);
const MAP = '{"success":true,"data":{"memberno":0},"error":{}}';

describe('reply table', () => {
  const cases = [
    ['plain JSON fills', [reply(MAP)], 'M-77', null],
    ['a json fence is removed', [reply('```json\n' + MAP + '\n```')], 'M-77', null],
    ['a bare fence is removed', [reply('  ```\n' + MAP + '\n```  ')], 'M-77', null],
    ['an index as text is read', [reply('{"success":true,"data":{"memberno":"0"}}')], 'M-77', null],
    ['an index past the fields is skipped', [reply('{"success":true,"data":{"memberno":2}}')], '', null],
    ['a negative index is skipped', [reply('{"success":true,"data":{"memberno":-1}}')], '', null],
    ['success false fills nothing', [reply('{"success":false,"data":{"memberno":0}}')], '', null],
    ['no data fills nothing', [reply('{"success":true}')], '', null],
    ['a reply that is not JSON', [reply('I think field 0')], '', '[VX Autofill] OpenAI call error:'],
    ['a 500 status', [{ status: 500, statusText: 'Internal Server Error', body: 'oops' }], '', '[VX Autofill] OpenAI API error: 500 Internal Server Error'],
    ['a body without choices', [{ body: '{"id":1}' }], '', null],
    ['a refused or timed-out request', [{ fail: 'timed out' }], '', '[VX Autofill] OpenAI call error:'],
    ['a first-name key takes the full name\'s first word', [reply('{"success":true,"data":{"firstname":0}}')], 'Ann', null, { memberno: 'M-77', name: 'Ann Lee' }],
    ['another spelling reaches the key through its canonical form', [reply('{"success":true,"data":{"Member_No":0}}')], 'M-77', null],
  ];
  for (const [name, replies, want, logLine, data] of cases) {
    it(name, async () => {
      const { vn, logs, native, context } = await run(replies, data ? { data } : {});
      assert.equal(vn, want);
      assert.equal(native.chatRequests.length, 1);
      if (logLine) assert.ok(logs.some((l) => l.startsWith(logLine)), logs.join('\n'));
      await context.close();
    });
  }
});

describe('request', () => {
  it('carries the prompt and the key names, never a data value', async () => {
    const { native, context } = await run([reply(MAP)]);
    const body = native.chatRequests[0];
    assert.equal(body.model, 'gpt-4o-mini');
    assert.equal(body.temperature, 0);
    assert.equal(body.max_tokens, 1000);
    assert.deepEqual(body.messages[0], { role: 'system', content: 'You are a utility that classifies HTML form elements for autofill automation.' });
    const lines = body.messages[1].content.split('\n');
    assert.equal(lines[0], 'Priority: Keep the accuracy of the matching as high as possible.');
    assert.ok(lines[7].startsWith('- "username" key is a generic login identifier \u2014 its value'));
    assert.equal(lines[21], 'Discovered fields:');
    assert.equal(lines.at(-1), '{"success":true,"data":{"username":0,"password":1},"error":{}}');
    assert.ok(body.messages[1].content.includes('"outerHTMLPlaceholder": "memberno_x"'));
    assert.ok(body.messages[1].content.includes('"input": {}'));
    assert.ok(body.messages[1].content.includes('User info keys:\n[\n  "memberno",\n  "password"\n]'));
    const all = JSON.stringify(native.messages.filter((m) => m.message.kind === 'chat'));
    assert.ok(!all.includes('M-77') && !all.includes('pw-secret'));
    await context.close();
  });

  it('is not made without a key', async () => {
    const { native, logs, vn, context } = await run([reply(MAP)], { key: '' });
    assert.equal(native.chatRequests.length, 0);
    assert.equal(vn, '');
    assert.ok(!logs.some((l) => l.includes('Calling AI')));
    await context.close();
  });

  it('is not made when every field is filled', async () => {
    const { native, context } = await run([reply(MAP)], {
      html: '<form><input id="vn" name="vorname" value="x"><input id="pw" type="password"></form>',
    });
    assert.equal(native.chatRequests.length, 0);
    await context.close();
  });
});

describe('failed assisted fill', () => {
  it('keeps its key, so a field added later still gets it', async () => {
    const html = `<form><label for="vn">Mitgliedsnummer</label><input id="vn" name="memberno_x"></form>
      <script>setTimeout(() => {
        const f = document.createElement('div');
        f.innerHTML = '<label for="late">memberno</label><input id="late" name="memberno">';
        document.querySelector('form').appendChild(f);
      }, 1800);</script>`;
    // The service names a field that refuses the value (it was filled meanwhile).
    const native = new NativeStandIn('127.0.0.1');
    native.replyWith(reply('{"success":true,"data":{"memberno":0}}', { delayMs: 200 }));
    const { page, context } = await enginePage(browser, { native });
    server.route('/late', html);
    await page.goto(server.url('/late'));
    await page.evaluate(() => {
      // A page script that rejects any value written into the first field.
      const el = document.getElementById('vn');
      el.addEventListener('input', () => { el.value = ''; });
    });
    await startFill(page, credentials({ memberno: 'M-77' }), { key: 'native' });
    const got = await waitFor(() => page.$eval('#late', (e) => e.value).catch(() => ''), 5000);
    assert.equal(got, 'M-77');
    assert.equal(native.chatRequests.length, 1);
    await context.close();
  });
});
