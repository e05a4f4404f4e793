#include "framework/gtk/app_scheme.h"

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <string>

#include "base/glib/gobject_ptr.h"
#include "framework/assets/content_type.h"
#include "framework/gtk/schemes.h"
#include "framework/url/url.h"

namespace orvel::framework {

namespace {

void respond(WebKitURISchemeRequest* request, int status, const char* reason,
             const std::string& content_type, std::string body,
             const std::optional<std::string>& csp) {
  GBytesPtr bytes(g_bytes_new(body.data(), body.size()));
  auto stream = GRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  GRef<WebKitURISchemeResponse> response = GRef<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(body.size())));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), reason);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", content_type.c_str());
  soup_message_headers_replace(headers, "Cache-Control", "no-store");
  if (csp) soup_message_headers_replace(headers, "Content-Security-Policy", csp->c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  // WebKit takes the MIME type and charset of the document from here, not from the headers.
  webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void not_found(WebKitURISchemeRequest* request) {
  respond(request, 404, "Not Found", "text/plain; charset=utf-8", "not found", std::nullopt);
}

// The asset key for a request: its path, percent-decoded, with "/" meaning "/index.html". Only the
// shell's own host is served; a path whose escapes do not decode (an escaped NUL among them) names
// no asset.
std::optional<std::string> asset_key(WebKitURISchemeRequest* request) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (uri == nullptr) return std::nullopt;
  auto parsed = url::Url::parse(uri);
  if (!parsed || g_ascii_strcasecmp(parsed->hostname().c_str(), kAppHost) != 0) return std::nullopt;
  GCharPtr path(g_uri_unescape_string(parsed->pathname().c_str(), nullptr));
  if (!path) return std::nullopt;
  std::string key(path.get());
  if (key.empty() || key == "/") key = "/index.html";
  return key;
}

void handle_request(WebKitURISchemeRequest* request, gpointer user_data) noexcept {
  const auto* app_context = static_cast<const AppContext*>(user_data);
  try {
    auto key = asset_key(request);
    if (!key) return not_found(request);
    auto bytes = app_context->assets.get(*key);
    if (!bytes) return not_found(request);
    respond(request, 200, "OK", assets::content_type_for_path(*key), std::move(*bytes),
            app_context->content_security_policy);
  } catch (...) {
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "internal error"));
    webkit_uri_scheme_request_finish_error(request, error.get());
  }
}

}  // namespace

void register_app_scheme(WebKitWebContext* web_context, const AppContext& app_context) {
  webkit_web_context_register_uri_scheme(web_context, kAppScheme, handle_request,
                                         const_cast<AppContext*>(&app_context), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
  // Display-isolated rather than local: only pages of this scheme may load or embed its pages, so
  // a web page cannot frame the shell's content and borrow its origin. (Registered as local, the
  // scheme's pages do not even load from webkit_web_view_load_uri on WebKitGTK 2.50.)
  webkit_security_manager_register_uri_scheme_as_display_isolated(security, kAppScheme);
}

}  // namespace orvel::framework
