#include "src/main/permission_policy.h"

#include "base/glib/gobject_ptr.h"
#include "src/main/core/permission_rule.h"

namespace orvel::shell {
namespace {

// The handler's data: the host of the start address, or none.
struct PermissionHostRecord {
  std::optional<std::string> host;
};

}  // namespace

void enable_media_capture(WebKitWebView* view) {
  auto settings = GRef<WebKitSettings>::retain(webkit_web_view_get_settings(view));
  if (!settings) return;
  webkit_settings_set_enable_webrtc(settings.get(), TRUE);
  webkit_settings_set_enable_media_stream(settings.get(), TRUE);
}

void connect_permission_handler(WebKitWebView* view,
                                const std::optional<std::string>& permission_host) {
  auto* record = new PermissionHostRecord{permission_host};
  g_signal_connect_data(view, "permission-request", G_CALLBACK(on_permission_request), record,
                        free_permission_host, static_cast<GConnectFlags>(0));
}

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                               gpointer record) {
  const auto* data = static_cast<const PermissionHostRecord*>(record);
  const gchar* uri = webkit_web_view_get_uri(view);
  std::optional<std::string> address;
  if (uri != nullptr) address = uri;

  GType type = G_OBJECT_TYPE(request);
  PermissionKind kind = PermissionKind::Other;
  if (g_type_is_a(type, webkit_geolocation_permission_request_get_type())) {
    kind = PermissionKind::Geolocation;
  } else if (g_type_is_a(type, webkit_user_media_permission_request_get_type())) {
    kind = PermissionKind::UserMedia;
  }

  if (permission_granted(address, data ? data->host : std::nullopt, kind)) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

void free_permission_host(gpointer record, GClosure* /*closure*/) {
  delete static_cast<PermissionHostRecord*>(record);
}

}  // namespace orvel::shell
