// The panel page script in Node's test runner: the same file that is built into the program (with
// the platform domain filled in), run in a fresh script context per case with a small stand-in for
// the window. ORVEL_DESKTOP_BRIDGE_JS names the file, ORVEL_PLATFORM_ORIGIN the platform origin.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const SCRIPT = fs.readFileSync(process.env.ORVEL_DESKTOP_BRIDGE_JS, 'utf8');
const ORIGIN = process.env.ORVEL_PLATFORM_ORIGIN;
const HOST = new URL(ORIGIN).host;
const DOMAIN = process.env.ORVEL_PLATFORM_DOMAIN;
const START = ORIGIN + '/app/analytics?standalone=1&sv=1.0.2.15';
const CASES = JSON.parse(fs.readFileSync(path.join(__dirname, 'scope_target_cases.json'), 'utf8'));

// Objects made inside the script's context have that context's prototypes; compare their JSON.
function plain(value) {
  return value === undefined ? undefined : JSON.parse(JSON.stringify(value));
}

function fill(text) {
  return text.replaceAll('{S}', START).replaceAll('{O}', ORIGIN).replaceAll('{UH}', HOST.toUpperCase())
      .replaceAll('{H}', HOST);
}

// A window for one document. Options: href, origin (self.origin), referrer (a text, or a function
// that throws), top (false for a frame), panelUrl, storage (a Map, null for none, or 'throws'),
// setItemThrows, replaceThrows, shell (the page API's core object, or undefined), now.
function makeWindow(options) {
  const o = Object.assign({ href: START, top: true, panelUrl: START, storage: new Map() }, options);
  const listeners = [];
  const replaced = [];
  const posted = [];
  const sandbox = {
    URL,
    location: {
      get href() { return o.href; },
      get origin() { return new URL(o.href).origin; },
      replace(target) {
        if (o.replaceThrows) throw new Error('refused');
        replaced.push(target);
      },
    },
    document: {},
    addEventListener(type, listener) { listeners.push({ type, listener }); },
    postMessage(data, targetOrigin) { posted.push({ to: 'self', data: plain(data), targetOrigin }); },
  };
  Object.defineProperty(sandbox.document, 'referrer', {
    get() {
      if (typeof o.referrer === 'function') return o.referrer();
      return o.referrer || '';
    },
  });
  sandbox.origin = o.origin !== undefined ? o.origin : new URL(o.href).origin;
  if (o.storage === 'throws') {
    Object.defineProperty(sandbox, 'sessionStorage', {
      get() { throw new Error('SecurityError'); },
    });
  } else if (o.storage) {
    const map = o.storage;
    sandbox.sessionStorage = {
      getItem: (k) => (map.has(k) ? map.get(k) : null),
      setItem: (k, v) => {
        if (o.setItemThrows) throw new Error('QuotaExceededError');
        map.set(k, String(v));
      },
    };
  }
  if (o.panelUrl !== undefined) sandbox.__OV_PANEL_URL = o.panelUrl;
  if (o.shell !== undefined) sandbox.__SHELL__ = { core: o.shell };
  const context = vm.createContext(sandbox);
  const global = vm.runInContext('this', context);
  sandbox.window = global;
  sandbox.self = global;
  sandbox.top = o.top ? global : {};
  if (o.now !== undefined) vm.runInContext(`Date.now = () => ${o.now};`, context);
  return {
    global,
    listeners,
    replaced,
    posted,
    run() { vm.runInContext(SCRIPT, context); },
    // Delivers a window message to every "message" listener, as the engine would.
    message(data, origin, source) {
      for (const l of listeners) if (l.type === 'message') l.listener({ data, origin, source });
    },
  };
}

// Lets pending promise reactions run.
function settle() {
  return new Promise((resolve) => setImmediate(resolve));
}

// A page API that records calls and answers tts_available with `available` (a value, or an Error
// to reject with).
function fakeShell(available) {
  const calls = [];
  return {
    calls,
    invoke(command, args) {
      calls.push([command, plain(args)]);
      if (command === 'tts_available') {
        return available instanceof Error ? Promise.reject(available) : Promise.resolve(available);
      }
      return command === 'tts_speak' ? Promise.reject('no tts backend') : Promise.resolve(null);
    },
  };
}

test('scopeTarget answers every case of the table and touches nothing', () => {
  const w = makeWindow({ href: START });
  w.run();
  const scopeTarget = w.global.__ovScopeTarget;
  assert.equal(typeof scopeTarget, 'function');
  const failures = [];
  for (const [start, here, ref, expected] of CASES.cases) {
    const got = scopeTarget(fill(start), fill(here), fill(ref));
    if (got !== fill(expected)) failures.push(`${start} | ${here} | ${ref}: got '${got}'`);
  }
  assert.deepEqual(failures, []);
  assert.deepEqual(w.replaced, []);
});

test('a landing on the launcher bounces with the bounce record (loop stop A)', () => {
  const now = 1_700_000_000_000;
  const record = (n, t) => JSON.stringify({ n, t });
  const rows = [
    // [stored record or null, expected record after, bounced]
    [null, record(1, now), true],
    ['', record(1, now), true],
    [record(1, now - 1000), record(2, now), true],
    [record(2, now - 14999), record(3, now), true],
    [record(3, now - 14999), record(3, now - 14999), false],
    [record(3, now - 15000), record(1, now), true],
    [record(7, now + 60000), record(7, now + 60000), false],
    [record(2.9, now), record(3, now), true],
    [JSON.stringify({ n: 5, t: String(now) }), record(1, now), true],
    [JSON.stringify({ t: now }), record(1, now), true],
    ['null', record(1, now), true],
    ['42', record(1, now), true],
  ];
  for (const [stored, after, bounced] of rows) {
    const storage = new Map();
    if (stored !== null) storage.set('orvel.scope.bounce', stored);
    const w = makeWindow({ href: ORIGIN + '/', storage, now });
    w.run();
    assert.equal(storage.get('orvel.scope.bounce'), after, `stored ${stored}`);
    assert.deepEqual(w.replaced, bounced ? [START] : [], `stored ${stored}`);
  }
});

test('unusable session storage moves the count into the address (loop stop B)', () => {
  const withOvb = (n) => START + '&ovb=' + n;
  const rows = [
    // [here, storage option, setItemThrows, expected replacements]
    [ORIGIN + '/', 'throws', false, [withOvb(1)]],
    [ORIGIN + '/', null, false, [withOvb(1)]],
    [ORIGIN + '/', new Map([['orvel.scope.bounce', '{not json']]), false, [withOvb(1)]],
    [ORIGIN + '/', new Map(), true, [withOvb(1)]],
    [ORIGIN + '/?ovb=1', 'throws', false, [withOvb(2)]],
    [ORIGIN + '/?x=1&ovb=1', 'throws', false, [withOvb(2)]],
    [ORIGIN + '/#a&ovb=1', 'throws', false, [withOvb(2)]],
    [ORIGIN + '/?ovb=', 'throws', false, [withOvb(1)]],
    [ORIGIN + '/?xovb=5', 'throws', false, [withOvb(1)]],
    [ORIGIN + '/?ovb=2', 'throws', false, []],
    [ORIGIN + '/?ovb=7', 'throws', false, []],
  ];
  for (const [here, storage, setItemThrows, expected] of rows) {
    const w = makeWindow({ href: here, storage, setItemThrows });
    w.run();
    assert.deepEqual(w.replaced, expected, here);
  }
  // The start address's own "ovb" is replaced, not repeated.
  const w = makeWindow({ href: ORIGIN + '/?ovb=1', storage: 'throws', panelUrl: ORIGIN + '/app/x?ovb=9&k=v' });
  w.run();
  assert.deepEqual(w.replaced, [ORIGIN + '/app/x?ovb=2&k=v']);
});

test('the guard leaves the page alone where it must not act, and never throws', () => {
  const rows = [
    // [options, expected replacements]
    [{ href: ORIGIN + '/', top: false }, []],
    [{ href: ORIGIN + '/', panelUrl: undefined }, []],
    [{ href: ORIGIN + '/', panelUrl: '' }, []],
    [{ href: ORIGIN + '/', panelUrl: 42 }, []],
    [{ href: ORIGIN + '/', panelUrl: 'not a url' }, []],
    [{ href: ORIGIN + '/app/analytics' }, []],
    [{ href: ORIGIN + '/app/other', referrer: ORIGIN + '/' }, [START]],
    [{ href: ORIGIN + '/app/other', referrer: () => { throw new Error('no'); } }, []],
    [{ href: ORIGIN + '/', replaceThrows: true }, []],
  ];
  for (const [options, expected] of rows) {
    const w = makeWindow(options);
    assert.doesNotThrow(() => w.run());
    assert.deepEqual(w.replaced, expected, JSON.stringify(options));
    assert.equal(w.global.__OV_SCOPE_GUARD__, true);
    assert.equal(typeof w.global.__ovScopeTarget, 'function');
  }
});

test('running the script twice changes nothing', () => {
  const storage = new Map();
  const shell = fakeShell(true);
  const w = makeWindow({ href: ORIGIN + '/', storage, shell });
  w.run();
  w.run();
  assert.deepEqual(w.replaced, [START]);
  assert.equal(JSON.parse(storage.get('orvel.scope.bounce')).n, 1);
  assert.equal(w.listeners.length, 1);
  assert.equal(w.global.__ORVEL_DESKTOP_BRIDGE_INSTALLED__, true);
  assert.equal(w.global.__ORVEL_DESKTOP__, true);
});

test('only messages from trusted origins are looked at', async () => {
  const rows = [
    // [page href, page origin, message origin, accepted]
    [START, undefined, ORIGIN, true],
    [START, undefined, `https://sub.${DOMAIN}`, true],
    [START, undefined, `https://a.b.${DOMAIN}:8443`, true],
    [START, undefined, `http://${DOMAIN}:8080`, true],
    [START, undefined, 'http://localhost:3000', true],
    [START, undefined, 'http://127.0.0.1:9', true],
    [START, undefined, `https://${DOMAIN}.evil.test`, false],
    [START, undefined, `https://x${DOMAIN}`, false],
    [START, undefined, 'https://other.test', false],
    [START, undefined, 'null', false],
    [START, undefined, '', false],
    ['https://other.test/page', undefined, 'https://other.test', true],
    [START, 'null', 'null', true],
  ];
  for (const [href, origin, messageOrigin, accepted] of rows) {
    const shell = fakeShell(true);
    const w = makeWindow({ href, origin, shell, panelUrl: undefined });
    w.run();
    w.message({ type: 'orvel.tts.ping' }, messageOrigin, null);
    await settle();
    assert.equal(shell.calls.length, accepted ? 1 : 0, `${messageOrigin} on ${href}`);
    assert.equal(w.posted.length, accepted ? 1 : 0, `${messageOrigin} on ${href}`);
  }
});

test('a ping gets one pong, addressed to its sender, only when speech is there', async () => {
  const shell = fakeShell(true);
  const w = makeWindow({ shell });
  w.run();
  const sent = [];
  const source = { postMessage: (data, targetOrigin) => sent.push([plain(data), targetOrigin]) };
  w.message({ type: 'orvel.tts.ping' }, ORIGIN, source);
  await settle();
  w.message({ type: 'orvel.tts.ping' }, ORIGIN, source);
  await settle();
  assert.deepEqual(sent, [[{ type: 'orvel.tts.pong' }, ORIGIN], [{ type: 'orvel.tts.pong' }, ORIGIN]]);
  assert.deepEqual(shell.calls, [['tts_available', {}]]);

  // No source: the page's own window; the origin "null": the target "*".
  const opaque = makeWindow({ origin: 'null', shell: fakeShell(true) });
  opaque.run();
  opaque.message({ type: 'orvel.tts.ping' }, 'null', null);
  await settle();
  assert.deepEqual(opaque.posted, [{ to: 'self', data: { type: 'orvel.tts.pong' }, targetOrigin: '*' }]);

  // A post that throws is swallowed.
  const thrower = makeWindow({ shell: fakeShell(true) });
  thrower.run();
  thrower.message({ type: 'orvel.tts.ping' }, ORIGIN, { postMessage() { throw new Error('gone'); } });
  await settle();
});

test('without native speech the bridge stays silent', async () => {
  const variants = [
    ['no page API', undefined],
    ['invoke missing', {}],
    ['invoke throws', { invoke() { throw new Error('broken'); } }],
    ['invoke gives no promise', { invoke() { return 5; } }],
    ['tts_available rejects', fakeShell(new Error('Command tts_available not allowed by ACL'))],
    ['tts_available answers false', fakeShell(false)],
  ];
  for (const [name, shell] of variants) {
    const w = makeWindow({ shell });
    w.run();
    const source = { postMessage() { assert.fail(`pong sent with ${name}`); } };
    w.message({ type: 'orvel.tts.ping' }, ORIGIN, source);
    await settle();
    w.message({ type: 'orvel.tts.speak', text: 'hello' }, ORIGIN, source);
    w.message({ type: 'orvel.tts.stop' }, ORIGIN, source);
    w.message({ type: 'orvel.tts.ping' }, ORIGIN, source);
    await settle();
    if (shell && shell.calls) assert.deepEqual(shell.calls, [['tts_available', {}]], name);
  }
});

test('speak messages send the cut and trimmed text, the language and the rate', async () => {
  const long = 'a'.repeat(500);
  const rows = [
    // [message fields, expected tts_speak arguments or null when nothing is sent]
    [{ text: 'hello' }, { text: 'hello', lang: 'fa-IR', rate: 1 }],
    [{ text: '  hi \n' }, { text: 'hi', lang: 'fa-IR', rate: 1 }],
    [{ text: long }, { text: 'a'.repeat(400), lang: 'fa-IR', rate: 1 }],
    // A cut through a surrogate pair keeps no lone half; a pair before the cut stays whole.
    [{ text: 'a'.repeat(399) + '\u{1F600}b' }, { text: 'a'.repeat(399), lang: 'fa-IR', rate: 1 }],
    [{ text: 'a'.repeat(398) + '\u{1F600}b' }, { text: 'a'.repeat(398) + '\u{1F600}', lang: 'fa-IR', rate: 1 }],
    [{ text: ' '.repeat(400) + 'words' }, null],
    [{ text: ' \u00a0\u2028\t' }, null],
    [{ text: '' }, null],
    [{ text: 5 }, null],
    [{}, null],
    [{ text: 'x', lang: 5 }, { text: 'x', lang: 'fa-IR', rate: 1 }],
    [{ text: 'x', lang: '' }, { text: 'x', lang: '', rate: 1 }],
    [{ text: 'x', lang: 'en-US' }, { text: 'x', lang: 'en-US', rate: 1 }],
    [{ text: 'x', rate: 2 }, { text: 'x', lang: 'fa-IR', rate: 2 }],
    [{ text: 'x', rate: 0.05 }, { text: 'x', lang: 'fa-IR', rate: 0.05 }],
    [{ text: 'x', rate: 2.5 }, { text: 'x', lang: 'fa-IR', rate: 1 }],
    [{ text: 'x', rate: 0 }, { text: 'x', lang: 'fa-IR', rate: 1 }],
    [{ text: 'x', rate: -1 }, { text: 'x', lang: 'fa-IR', rate: 1 }],
    [{ text: 'x', rate: '1.5' }, { text: 'x', lang: 'fa-IR', rate: 1 }],
    [{ text: 'x', rate: NaN }, { text: 'x', lang: 'fa-IR', rate: 1 }],
    [{ text: '-n text' }, { text: '-n text', lang: 'fa-IR', rate: 1 }],
  ];
  for (const [fields, expected] of rows) {
    const shell = fakeShell(true);
    const w = makeWindow({ shell });
    w.run();
    // The first speak of a page starts the probe itself and is spoken once it answers.
    w.message(Object.assign({ type: 'orvel.tts.speak' }, fields), ORIGIN, null);
    await settle();
    const speaks = shell.calls.filter(([command]) => command === 'tts_speak');
    assert.deepEqual(speaks, expected ? [['tts_speak', expected]] : [], JSON.stringify(fields));
  }
});

test('messages in the gap of the first probe are dropped; stop needs a probe that said yes', async () => {
  let answer;
  const calls = [];
  const shell = {
    invoke(command, args) {
      calls.push([command, plain(args)]);
      if (command === 'tts_available') return new Promise((resolve) => { answer = resolve; });
      return Promise.resolve(null);
    },
  };
  const w = makeWindow({ shell });
  w.run();
  const sent = [];
  const source = { postMessage: (data) => sent.push(data) };
  w.message({ type: 'orvel.tts.ping' }, ORIGIN, source);
  w.message({ type: 'orvel.tts.speak', text: 'dropped' }, ORIGIN, source);
  w.message({ type: 'orvel.tts.ping' }, ORIGIN, source);
  w.message({ type: 'orvel.tts.stop' }, ORIGIN, source);
  await settle();
  assert.deepEqual(calls, [['tts_available', {}]]);
  answer(true);
  await settle();
  assert.equal(sent.length, 1);
  w.message({ type: 'orvel.tts.stop' }, ORIGIN, source);
  w.message({ type: 'orvel.tts.speak', text: 'spoken' }, ORIGIN, source);
  await settle();
  assert.deepEqual(calls.slice(1), [['tts_stop', {}], ['tts_speak', { text: 'spoken', lang: 'fa-IR', rate: 1 }]]);
});

test('odd message data is ignored without an exception', async () => {
  const shell = fakeShell(true);
  const w = makeWindow({ shell });
  w.run();
  const throwing = {};
  Object.defineProperty(throwing, 'type', { get() { throw new Error('getter'); } });
  const odd = [null, undefined, 0, 'orvel.tts.ping', ['orvel.tts.ping'], { type: 5 },
    { type: 'orvel.tts.unknown' }, { type: 'Orvel.tts.ping' }, { type: 'orvel.ttsping' }, throwing,
    { type: 'orvel.tts.speak', get text() { throw new Error('getter'); } }];
  for (const data of odd) assert.doesNotThrow(() => w.message(data, ORIGIN, null));
  await settle();
  assert.deepEqual(shell.calls, []);
});
