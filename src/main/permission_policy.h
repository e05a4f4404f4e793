// WebRTC, media streams and the permission policy of the main window's webview. Main thread only:
// the framework runs these closures there, and WebKit emits "permission-request" there.
#pragma once

#include <optional>
#include <string>

#include <webkit2/webkit2.h>

namespace orvel::shell {

// Switches WebRTC and then media streams on in the view's settings.
void enable_media_capture(WebKitWebView* view);

// Connects on_permission_request to the view's "permission-request" signal, with its own copy of
// `permission_host`, released by free_permission_host when the connection ends.
void connect_permission_handler(WebKitWebView* view,
                                const std::optional<std::string>& permission_host);

// Decides every request at once: allowed for geolocation and user media when the view's current
// address is on `permission_host`, denied otherwise. Always answers TRUE (handled).
gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                               gpointer record);

void free_permission_host(gpointer record, GClosure* closure);

}  // namespace orvel::shell
