// Field discovery: visibility with real layout, labels, search and code
// boxes, candidates through shadow roots and frames, keys and context.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchBrowser, enginePage } from './harness.mjs';

let server, browser, page;

const VISIBILITY = `<!doctype html><body>
<form>
<input data-case="plain" name="a">
<input data-case="zero-size-named" name="z" style="width:0;height:0;border:0;padding:0">
</form>
<input data-case="zero-size-bare" style="width:0;height:0;border:0;padding:0">
<div style="opacity:0"><input data-case="ancestor-opacity" name="b"></div>
<div style="display:none"><input data-case="ancestor-display" name="c"></div>
<div hidden><input data-case="ancestor-hidden" name="d"></div>
<div aria-hidden="true"><input data-case="ancestor-aria" name="e"></div>
<div style="clip-path:inset(50%)"><input data-case="ancestor-clip" name="f"></div>
<div style="transform:scale(0)"><input data-case="ancestor-scale0" name="g"></div>
<input data-case="scale-x0" name="h" style="transform:scaleX(0)">
<input data-case="scale-half" name="i" style="transform:scale(0.5)">
<input data-case="visibility-hidden" name="j" style="visibility:hidden">
<input data-case="clip-rect" name="k" style="position:absolute;clip:rect(0 0 0 0)">
<input data-case="own-hidden" name="l" hidden>
</body>`;

const VISIBLE = {
  plain: true, 'zero-size-named': true, 'zero-size-bare': false, 'ancestor-opacity': false,
  'ancestor-display': false, 'ancestor-hidden': false, 'ancestor-aria': false, 'ancestor-clip': false,
  'ancestor-scale0': false, 'scale-x0': false, 'scale-half': true, 'visibility-hidden': false,
  'clip-rect': false, 'own-hidden': false,
};

const LABELS = `<!doctype html><body>
<label for="u1">User name</label><input id="u1" data-case="for-label">
<label for="u2" style="display:none">Hidden label text</label><input id="u2" data-case="style-hidden-label">
<label>E-mail <input data-case="enclosing"><select><option>x</option></select></label>
<input aria-label="  Aria words " data-case="aria">
<span id="l1">First</span><span id="l2"></span><span id="l3">Second</span>
<input aria-labelledby="l1 l2 l3" data-case="labelledby">
<input aria-labelledby="missing" data-case="labelledby-empty">
<input data-case="none">
</body>`;

const SEARCH = `<!doctype html><body>
<input type="search" data-case="type-search" data-expect="true">
<input placeholder="Search products" data-case="placeholder-starts" data-expect="true">
<input placeholder="SEARCH the site" data-case="placeholder-case" data-expect="true">
<input placeholder="Enter OTP" data-case="otp" data-expect="true">
<input placeholder="Please Enter Code" data-case="enter-code" data-expect="true">
<input name="q" data-case="name-q" data-expect="true">
<input id="site-search-field" data-case="id-pattern" data-expect="true">
<input class="search-box" name="email" data-case="class-but-email" data-expect="false">
<input class="searchbox" data-case="class-only" data-expect="true">
<input aria-label="Query" data-case="aria-query" data-expect="true">
<div role="search"><div><input data-case="role-search-parent" data-expect="true"></div></div>
<div role="search"><div><input name="username" data-case="role-search-but-username" data-expect="false"></div></div>
<input name="password" type="password" data-case="password" data-expect="false">
</body>`;

const CANDIDATES = `<!doctype html><body>
<input id="c1">
<input id="c2" type="CHECKBOX"><input id="c3" type="hidden"><input id="c4" type="submit">
<input id="c5" type="foo">
<textarea id="c6"></textarea>
<div id="box-VorMiLex-x"><input id="own"></div>
<div id="host"></div>
<input id="c7" type="Email">
<iframe id="fr" srcdoc="<input id='inframe'><iframe srcdoc=&quot;<input id='nested'>&quot;></iframe>"></iframe>
<script>
const sr = document.getElementById('host').attachShadow({mode: 'open'});
sr.innerHTML = '<input id="inshadow"><select id="shadowselect"><option>a</option></select>';
const closed = document.createElement('div');
document.body.appendChild(closed);
closed.attachShadow({mode: 'closed'}).innerHTML = '<input id="inclosed">';
</script>
</body>`;

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
  ({ page } = await enginePage(browser));
  server.route('/visibility', VISIBILITY);
  server.route('/labels', LABELS);
  server.route('/search', SEARCH);
  server.route('/candidates', CANDIDATES);
});
after(async () => {
  await browser?.close();
  await server?.close();
});

describe('vxIsVisibleDeep', () => {
  it('follows real layout for the element and its ancestors', async () => {
    await page.goto(server.url('/visibility'));
    const got = await page.$$eval('[data-case]', (els) => Object.fromEntries(els.map((e) => [e.dataset.case, vxIsVisibleDeep(e)])));
    assert.deepEqual(got, VISIBLE);
  });
});

describe('label readers', () => {
  it('reads for-labels, enclosing labels, aria-label and aria-labelledby', async () => {
    await page.goto(server.url('/labels'));
    const got = await page.$$eval('[data-case]', (els) =>
      Object.fromEntries(els.map((e) => [e.dataset.case, [vxGetLabelText(e), vxGetAriaLabelText(e)]])));
    assert.deepEqual(got, {
      'for-label': ['User name', ''],
      'style-hidden-label': ['Hidden label text', ''],
      enclosing: ['E-mail', ''],
      aria: ['Aria words', 'Aria words'],
      labelledby: ['First Second', 'First Second'],
      'labelledby-empty': ['', ''],
      none: ['', ''],
    });
  });
});

describe('vxIsSearchField', () => {
  it('rejects search, query and one-time-code boxes only', async () => {
    await page.goto(server.url('/search'));
    const got = await page.$$eval('[data-case]', (els) => els.map((e) => [e.dataset.case, String(vxIsSearchField(e))]));
    const want = await page.$$eval('[data-case]', (els) => els.map((e) => [e.dataset.case, e.dataset.expect]));
    assert.deepEqual(got, want);
  });
});

describe('collectors', () => {
  it('collects candidates from the document, open shadow roots and same-origin frames, in order', async () => {
    await page.goto(server.url('/candidates'));
    await page.waitForFunction(() => document.getElementById('fr').contentDocument?.querySelector('iframe')?.contentDocument?.getElementById('nested'));
    const ids = await page.evaluate(() => vxCollectCandidates().map((e) => e.id));
    // The selector query first (document order), then every other input.
    assert.deepEqual(ids, ['c1', 'c6', 'c7', 'c5', 'inshadow', 'inframe', 'nested']);
  });
  it('walks shadow content right behind its host', async () => {
    await page.goto(server.url('/candidates'));
    const order = await page.evaluate(() => vxWalkTree(document).map((n) => n.id || n.nodeName).filter((x) => ['host', 'inshadow', 'c7', '#document-fragment'].includes(x)));
    assert.deepEqual(order, ['host', '#document-fragment', 'inshadow', 'c7']);
  });
  it('lists drop-downs with a combobox select twice', async () => {
    server.route('/dropdowns', `<select id="s1"><option>a</option></select><select id="s2" role="combobox"><option>b</option></select>
      <div id="d1" role="listbox">x</div><div id="d2" aria-controls="m">y</div><div id="d3" aria-controls="m" role="combobox">z</div>
      <select id="s3" style="display:none"></select>`);
    await page.goto(server.url('/dropdowns'));
    const ids = await page.evaluate(() => vxCollectAllDropdownElements().map((r) => r.input.id));
    assert.deepEqual(ids, ['s1', 's2', 's2', 'd3', 'd1', 'd2']);
  });
});

describe('vxExtractKeys and context', () => {
  it('extracts the keys of non-empty strings, nested objects included', async () => {
    const keys = await page.evaluate(() => vxExtractKeys({ username: 'u', pin: '', deep: { 'Email ': 'e@x.io', n: 5 } }));
    assert.deepEqual(keys, ['username', 'email']);
  });
  const contexts = [
    ['placeholder first', '<input type="text" placeholder="Your mail" name="m">', 'Your mail'],
    ['name without placeholder', '<input type="email" name="login_mail">', 'login_mail'],
    ['only labelledby gives null', '<input type="text" aria-labelledby="x">', null],
    ['no type reads attributes', '<input>', null],
    ['bare text input reads the parent', '<div class="field-phone" data-label="Mobile"><span>Number</span><input type="text"></div>', 'Mobile | Number | phone'],
    ['a context holding search becomes null', '<input type="text" name="researcher">', null],
    ['grandparent labels', '<div><label>Postcode</label><div><input type="text"></div></div>', 'Postcode'],
  ];
  for (const [name, html, want] of contexts) {
    it(`enriches the context: ${name}`, async () => {
      await page.setContent(`<body><div id="w">${html}</div></body>`);
      const got = await page.evaluate(() => vxEnrichInputFieldWithContext(vxFieldRecord(document.querySelector('#w input'))).outerHTMLPlaceholder);
      assert.equal(got, want);
    });
  }
});
