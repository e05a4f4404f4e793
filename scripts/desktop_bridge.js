// The panel page script, run at the start of every document in a panel window's main frame,
// before any script of the page: first the desktop bridge, which answers the panel's speech
// messages through the shell's native speech commands, then the launcher guard, which sends the
// window back to its panel when a page moves it to the platform's launcher.
//
// The shell puts `window.__OV_PANEL_URL` (and, in the main window, `window.__OV_BOOT_LANG`) in
// front of this text. Each part runs in a function of its own, so nothing but the documented
// globals reaches the page, and neither part ever throws into the page or logs anything.
//
// The platform domain below is a build setting, filled in when the program is built.

// Desktop bridge. Messages (window "message" events) whose data is an object with a "type" that
// begins with "orvel.tts.": "speak" (text, lang, rate), "stop", and "ping", which gets one
// "orvel.tts.pong" back when native speech is there. Silence means there is none.
(function () {
  'use strict';
  var w = window;
  if (w.__ORVEL_DESKTOP_BRIDGE_INSTALLED__) return;
  w.__ORVEL_DESKTOP_BRIDGE_INSTALLED__ = true;
  w.__ORVEL_DESKTOP__ = true;

  var PLATFORM_DOMAIN = '@ORVEL_PLATFORM_DOMAIN@';
  var MAX_TEXT = 400;  // UTF-16 code units
  var DEFAULT_LANG = 'fa-IR';
  var DEFAULT_RATE = 1.0;
  var PREFIX = 'orvel.tts.';

  // Taken before any page script runs, so that a page replacing them cannot steer the bridge.
  var URLCtor = w.URL;
  var PromiseCtor = w.Promise;

  var nativeTtsProbed = false;
  var nativeTtsAvailable = false;

  function noop() {}

  function ownOrigin() {
    // `self.origin` is the document's real origin ("null" when it is opaque, as in a sandboxed
    // document), where `location.origin` would give the address's.
    return typeof w.origin === 'string' ? w.origin : w.location.origin;
  }

  function isTrustedOrigin(origin) {
    if (origin === ownOrigin()) return true;
    var host;
    try {
      host = new URLCtor(origin).hostname;
    } catch (e) {
      return false;
    }
    var suffix = '.' + PLATFORM_DOMAIN;
    return host === PLATFORM_DOMAIN || host.slice(-suffix.length) === suffix ||
        host === 'localhost' || host === '127.0.0.1';
  }

  // What the page API's call returns (a promise), or null when there is no page API or the call
  // throws at once.
  function invoke(command, args) {
    try {
      var api = w.__SHELL__;
      if (api && api.core && typeof api.core.invoke === 'function') {
        return api.core.invoke(command, args);
      }
    } catch (e) {
      // The page API is missing or broken: treated like no native speech.
    }
    return null;
  }

  // Calls whose answer nobody reads still get a rejection handler, so that a refusal is not
  // reported as an unhandled rejection in the page's console.
  function invokeIgnored(command, args) {
    var answer = invoke(command, args);
    try {
      if (answer && typeof answer.then === 'function') answer.then(noop, noop);
    } catch (e) {
      // Nothing to do: the answer is not looked at.
    }
  }

  // At most one probe per document. Until the first one has answered, later calls get false.
  function probeNativeTts() {
    if (nativeTtsProbed) return PromiseCtor.resolve(nativeTtsAvailable);
    nativeTtsProbed = true;
    var answer = invoke('tts_available', {});
    var then;
    try {
      then = answer ? answer.then : undefined;
    } catch (e) {
      then = undefined;
    }
    if (typeof then !== 'function') {
      nativeTtsAvailable = false;
      return PromiseCtor.resolve(false);
    }
    return new PromiseCtor(function (resolve) {
      function fail() {
        nativeTtsAvailable = false;
        resolve(false);
      }
      try {
        then.call(answer, function (value) {
          nativeTtsAvailable = !!value;
          resolve(nativeTtsAvailable);
        }, fail);
      } catch (e) {
        fail();
      }
    });
  }

  // The first MAX_TEXT code units. A cut through the middle of a surrogate pair drops the lone
  // high half: a text holding it is not valid Unicode, the call carrying it would be refused as a
  // whole, and the text would not be spoken at all.
  function cutText(text) {
    var cut = text.slice(0, MAX_TEXT);
    var last = cut.charCodeAt(cut.length - 1);
    var next = text.charCodeAt(cut.length);
    if (last >= 0xd800 && last <= 0xdbff && next >= 0xdc00 && next <= 0xdfff) {
      cut = cut.slice(0, -1);
    }
    return cut;
  }

  function speak(data) {
    var text = typeof data.text === 'string' ? cutText(data.text).trim() : '';
    if (!text) return;
    var lang = typeof data.lang === 'string' ? data.lang : DEFAULT_LANG;
    var rate = data.rate;
    if (typeof rate !== 'number' || !(rate > 0 && rate <= 2)) rate = DEFAULT_RATE;
    probeNativeTts().then(function (ok) {
      if (ok) invokeIgnored('tts_speak', { text: text, lang: lang, rate: rate });
    }, noop);
  }

  function stop() {
    if (nativeTtsAvailable) invokeIgnored('tts_stop', {});
  }

  function ping(event) {
    var source = event.source;
    var origin = event.origin;
    probeNativeTts().then(function (ok) {
      if (!ok) return;
      try {
        (source || w).postMessage({ type: 'orvel.tts.pong' }, origin === 'null' ? '*' : origin);
      } catch (e) {
        // The sender is gone or its origin no longer matches: nobody to answer.
      }
    }, noop);
  }

  w.addEventListener('message', function (event) {
    try {
      var data = event.data;
      if (!data) return;
      var type = data.type;
      if (typeof type !== 'string' || type.slice(0, PREFIX.length) !== PREFIX) return;
      if (!isTrustedOrigin(event.origin)) return;
      if (type === 'orvel.tts.speak') {
        speak(data);
      } else if (type === 'orvel.tts.stop') {
        stop();
      } else if (type === 'orvel.tts.ping') {
        ping(event);
      }
    } catch (e) {
      // Odd message data never reaches the page as an exception.
    }
  });
})();

// Launcher guard. When the window has landed on the launcher's entry page of the panel's own host,
// or on a page that entry page sent it to, it replaces the address with the panel's start address.
// Two loop stops keep it from bouncing for ever: a bounce record in session storage (3 bounces
// within 15000 ms), or, when session storage is unusable, a count in the query key "ovb" (stop at 2).
(function () {
  'use strict';
  var w = window;

  var KEEP_PARAMS = ['auth', 'next', 'redirect', 'share', 'orvel_sso', 'signin', 'login', 'ticket'];
  var LAUNCHER_ENTRIES = ['', '/', '/index.html', '/index.htm', '/home'];
  var BROWSER_PANEL = '/app/browser';
  var BOUNCE_KEY = 'orvel.scope.bounce';
  var BOUNCE_WINDOW_MS = 15000;
  var MAX_BOUNCES = 3;
  var MAX_ADDRESS_BOUNCES = 2;

  var URLCtor = w.URL;

  function isLauncherEntry(path) {
    return LAUNCHER_ENTRIES.indexOf(path) !== -1;
  }

  function parseUrl(text) {
    try {
      return new URLCtor(text);
    } catch (e) {
      return null;
    }
  }

  // Scheme, host and port. Compared part by part: the `origin` of two addresses of schemes without
  // a tuple origin would be the same text "null".
  function sameOrigin(a, b) {
    return a.protocol === b.protocol && a.hostname === b.hostname && a.port === b.port;
  }

  // The address to go back to, or '' to leave the page alone. Pure: reads no global, storage or
  // clock.
  function scopeTarget(startStr, hereStr, refStr) {
    var s = parseUrl(startStr);
    var h = parseUrl(hereStr);
    if (!s || !h) return '';
    if (!sameOrigin(h, s)) return '';
    var segment = /^\/app\/([^\/]+)/.exec(s.pathname);
    if (!segment) return '';
    var own = '/app/' + segment[1];
    if (own === BROWSER_PANEL) return '';
    var p = h.pathname;
    if (p === own || p.slice(0, own.length + 1) === own + '/') return '';
    for (var i = 0; i < KEEP_PARAMS.length; i++) {
      if (h.searchParams.has(KEEP_PARAMS[i])) return '';
    }
    if (isLauncherEntry(p)) return s.href;
    if (refStr) {
      var r = parseUrl(refStr);
      if (r && sameOrigin(r, s) && isLauncherEntry(r.pathname)) return s.href;
    }
    return '';
  }

  function replaceAddress(target) {
    try {
      w.location.replace(target);
    } catch (e) {
      // A refused navigation leaves the page where it is.
    }
  }

  // Loop stop B: the bounce count travels in the address. Answers nothing; navigates or not.
  function bounceByAddress(here, target) {
    var found = /[?&]ovb=(\d*)/.exec(here);
    var seen = found && found[1] ? Number(found[1]) | 0 : 0;
    if (seen >= MAX_ADDRESS_BOUNCES) return;
    try {
      var next = new URLCtor(target);
      next.searchParams.set('ovb', String(seen + 1));
      w.location.replace(next.href);
    } catch (e) {
      // A refused navigation leaves the page where it is.
    }
  }

  try {
    if (w.__OV_SCOPE_GUARD__) return;
    w.__OV_SCOPE_GUARD__ = true;
    w.__ovScopeTarget = scopeTarget;
    if (w.self !== w.top) return;

    var start = w.__OV_PANEL_URL;
    if (typeof start !== 'string' || start === '') return;
    var here = String(w.location.href);
    var ref = '';
    try {
      ref = String(w.document.referrer || '');
    } catch (e) {
      ref = '';
    }
    var target = scopeTarget(start, here, ref);
    if (!target) return;

    // Loop stop A: the bounce record in session storage.
    var recorded;
    try {
      var storage = w.sessionStorage;
      var n = 0;
      var now = Date.now();
      var raw = storage.getItem(BOUNCE_KEY);
      if (raw) {
        var record = JSON.parse(raw);
        if (record && typeof record.t === 'number' && now - record.t < BOUNCE_WINDOW_MS &&
            typeof record.n === 'number') {
          n = record.n | 0;
        }
      }
      if (n >= MAX_BOUNCES) return;
      storage.setItem(BOUNCE_KEY, JSON.stringify({ n: n + 1, t: now }));
      recorded = true;
    } catch (e) {
      recorded = false;
    }
    if (recorded) {
      replaceAddress(target);
    } else {
      bounceByAddress(here, target);
    }
  } catch (e) {
    // The guard never throws into the page.
  }
})();
