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

  function deliver(answers) {
    doc.dispatchEvent(new CustomEvent('__orvel_ipc_reply', { detail: answers }));
  }

  // A reply holds the answers that are ready, after a first line that names the batch to ask
  // for the rest with, or is empty when none is left to come.
  function received(r) {
    // Anything but a text is a message the carrier dropped: its calls' promises stay pending.
    if (typeof r !== 'string') return;
    var nl = r.indexOf('\n');
    if (nl < 0) return;
    if (nl > 0) post('w', r.slice(0, nl));
    if (nl + 1 < r.length) deliver(r.slice(nl + 1));
  }

  function post(mode, body) {
    handler.postMessage(self.origin + '\n' + top + '\n' + mode + '\n' + body)
        .then(received, function () {});
  }

  // The calls that the page API sent in one task go on in one message, which the carrier answers
  // in one reply as far as it can at once.
  doc.addEventListener('__orvel_ipc_call', function (e) {
    var text = e.detail;
    if (typeof text !== 'string') return;
    if (text.length <= MAX) {
      post('c', text);
      return;
    }
    var parts = text.split('\u0001');
    for (var i = 0; i < parts.length; i++) {
      var part = parts[i];
      if (part.length <= MAX) {
        post('c', part);
        continue;
      }
      var nl = part.indexOf('\n');
      if (nl > 0 && nl <= 20) deliver(part.slice(0, nl) + '\n0"IPC message too large"');
    }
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
