// The framework's page API: defines `__SHELL__` in every document before the page's own scripts.
// Calls leave this script as DOM events on the document; the framework's bridge, which runs in a
// script world of its own that page scripts cannot reach, adds the document's origin and passes
// them on. Replies and events come back the same way. The carrier replaces the invoke key below
// before it injects the script.
(function () {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__SHELL__')) return;

  var KEY = '__ORVEL_INVOKE_KEY__';
  var CALL = '__orvel_ipc_call';
  var REPLY = '__orvel_ipc_reply';
  var EVENT = '__orvel_ipc_event';

  // Taken before any page script runs, so that a page replacing these later cannot redirect calls.
  var doc = document;
  var dispatchEvent = EventTarget.prototype.dispatchEvent;
  var addEventListener = EventTarget.prototype.addEventListener;
  var CustomEventCtor = CustomEvent;
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var fromCharCode = String.fromCharCode;
  var btoa = window.btoa;
  var isView = ArrayBuffer.isView;
  var queueMicrotask = window.queueMicrotask.bind(window);
  var PromiseCtor = Promise;
  var MapCtor = Map;

  var pending = new MapCtor();
  var listeners = new MapCtor();  // handler id -> { event, handler }
  var nextCall = 1;
  var nextHandler = 1;

  function base64(bytes) {
    var out = '';
    for (var i = 0; i < bytes.length; i += 0x8000) {
      out += fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(out);
  }

  // KEY "\n" COMMAND "\n" then "j" and the arguments' JSON, or "b" and the bytes in base64.
  function encode(cmd, args) {
    var head = KEY + '\n' + cmd + '\n';
    if (args instanceof ArrayBuffer) return head + 'b' + base64(new Uint8Array(args));
    if (isView(args)) {
      return head + 'b' + base64(new Uint8Array(args.buffer, args.byteOffset, args.byteLength));
    }
    var json = stringify(args === undefined ? {} : args);
    return head + 'j' + (json === undefined ? 'null' : json);
  }

  // Calls made in one task leave together, as one event, separated by U+0001 (which neither the
  // key, a valid command name, base64 nor JSON text can hold).
  var queue = [];
  function flush() {
    var batch = queue.join('\u0001');
    queue = [];
    dispatchEvent.call(doc, new CustomEventCtor(CALL, { detail: batch }));
  }

  function invoke(cmd, args) {
    return new PromiseCtor(function (resolve, reject) {
      var name = String(cmd);
      if (/[\n\u0001]/.test(name)) {
        reject('invalid command name');
        return;
      }
      var message;
      try {
        message = encode(name, args);
      } catch (e) {
        reject(String(e && e.message ? e.message : e));
        return;
      }
      var id = nextCall++;
      pending.set(id, { resolve: resolve, reject: reject });
      if (queue.push(id + '\n' + message) === 1) queueMicrotask(flush);
    });
  }

  // Each reply is "ID\n1JSON" (resolve) or "ID\n0JSON" (reject); several may come at once.
  function settle(text) {
    var nl = text.indexOf('\n');
    var id = +text.slice(0, nl);
    var call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    var value;
    try {
      value = parse(text.slice(nl + 2));
    } catch (err) {
      call.reject('invalid reply');
      return;
    }
    if (text.charCodeAt(nl + 1) === 49) call.resolve(value); else call.reject(value);
  }
  addEventListener.call(doc, REPLY, function (e) {
    var text = e.detail;
    if (typeof text !== 'string') return;
    var parts = text.split('\u0001');
    for (var i = 0; i < parts.length; i++) settle(parts[i]);
  }, true);

  addEventListener.call(doc, EVENT, function (e) {
    var text = e.detail;
    if (typeof text !== 'string' || listeners.size === 0) return;
    var message;
    try { message = parse(text); } catch (err) { return; }
    listeners.forEach(function (entry, id) {
      if (entry.event !== message.event) return;
      try {
        entry.handler({ event: message.event, id: id, payload: message.payload });
      } catch (err) {
        setTimeout(function () { throw err; });
      }
    });
  }, true);

  function unlisten(event, id) {
    listeners.delete(id);
    return invoke('plugin:event|unlisten', { event: event, eventId: id });
  }

  function listen(event, handler) {
    if (typeof handler !== 'function') return PromiseCtor.reject('handler must be a function');
    var id = nextHandler++;
    return invoke('plugin:event|listen', { event: event, target: { kind: 'Any' }, handler: id })
      .then(function () {
        listeners.set(id, { event: String(event), handler: handler });
        return function () { return unlisten(event, id); };
      });
  }

  var api = Object.freeze({
    core: Object.freeze({ invoke: invoke }),
    event: Object.freeze({
      listen: listen,
      unlisten: unlisten,
      emit: function (event, payload) {
        return invoke('plugin:event|emit', { event: event, payload: payload });
      },
      emitTo: function (target, event, payload) {
        return invoke('plugin:event|emit_to', { target: target, event: event, payload: payload });
      }
    })
  });
  Object.defineProperty(window, '__SHELL__', {
    value: api, writable: false, configurable: false, enumerable: false
  });
})();
