#include "framework/gtk/ipc_bridge.h"

namespace orvel::framework::ipc {

// Runs in every frame, in the bridge's own world, before any page script. What it adds to a call
// is what the page cannot choose: `self.origin` (the origin of this document, "null" when it is
// opaque, as in a sandboxed frame, where `location.origin` would still show the address's origin)
// and whether the document is the top-level one. The page reaches it only through DOM events on
// its own document, so a frame can speak only for itself.
const std::string_view kBridgeScript = R"JS((function () {
  'use strict';
  var handler = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.__orvel_ipc;
  if (!handler) return;
  var doc = document;
  var MAX = 8 * 1024 * 1024 + 64;
  var top = window === window.top ? '1' : '0';

  // Replies that arrive in one task go back to the page together, separated by U+0001.
  var out = [];
  function flush() {
    var batch = out.join('\u0001');
    out = [];
    doc.dispatchEvent(new CustomEvent('__orvel_ipc_reply', { detail: batch }));
  }
  function reply(id, text) {
    if (out.push(id + '\n' + text) === 1) queueMicrotask(flush);
  }

  function send(message) {
    var nl = message.indexOf('\n');
    if (nl <= 0 || nl > 20) return;
    var id = message.slice(0, nl);
    if (message.length > MAX) {
      reply(id, '0"IPC message too large"');
      return;
    }
    handler.postMessage(self.origin + '\n' + top + '\n' + message.slice(nl + 1)).then(function (r) {
      // Anything but a text is a call the carrier dropped: the page's promise stays pending.
      if (typeof r === 'string') reply(id, r);
    }, function () {});
  }

  doc.addEventListener('__orvel_ipc_call', function (e) {
    var text = e.detail;
    if (typeof text !== 'string') return;
    if (text.indexOf('\u0001') < 0) {
      send(text);
      return;
    }
    var parts = text.split('\u0001');
    for (var i = 0; i < parts.length; i++) send(parts[i]);
  }, true);

  // Events reach this document and every same-origin document below it; a cross-origin frame
  // cannot have listened (the access list refuses it), so it is not offered the event.
  function deliverTo(w, text) {
    var d;
    try { d = w.document; } catch (err) { return; }
    if (!d) return;
    d.dispatchEvent(new CustomEvent('__orvel_ipc_event', { detail: text }));
    for (var i = 0; i < w.frames.length; i++) deliverTo(w.frames[i], text);
  }
  window.__orvel_ipc_deliver = function (text) { deliverTo(window, text); };
})();
)JS";

}  // namespace orvel::framework::ipc
