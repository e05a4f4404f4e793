#include "src/main/setup.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "framework/url/url.h"
#include "src/main/core/locale_title.h"
#include "src/main/core/own_page.h"
#include "src/main/core/permission_rule.h"
#include "src/main/panel_script.h"
#include "src/main/permission_policy.h"
#include "src/main/update_slot.h"
#include "src/signin/core/signin_start.h"
#include "src/signin/core/signin_switch.h"
#include "src/signin/signout_watch.h"

namespace orvel::shell {
namespace {

bool begins_with_http(const std::string& address) {
  return address.size() >= 4 && address.compare(0, 4, "http") == 0;
}

// The init scripts that the shell adds to the main window: the panel script alone, with the start
// address (never the first address) and the boot language, for the main frame only.
std::vector<framework::InitScript> main_window_init_scripts(const std::string& start_url,
                                                            const std::string& boot_lang) {
  return {framework::InitScript{panel_init_script(start_url, boot_lang), true}};
}

}  // namespace

Result<void> setup_shell(framework::App& app, ShellStart start) {
  const std::string& start_url = *start.start_url;

  // 1. The update commands find their state here.
  app.manage(std::make_shared<UpdateSlot>());

  // 2. The first address: the sign-in start's hand-off address, or the start address. This may
  // hold the main thread for the lock wait, the credential store and two platform requests.
  const std::string first_address = signin_start(start_url);

  // 3. An external address, or the shell's own placeholder page.
  framework::WindowUrl window_url = framework::AppUrl{"index.html"};
  if (begins_with_http(first_address)) {
    std::optional<url::Url> parsed = url::Url::parse(first_address);
    if (!parsed) {
      std::fprintf(stderr, "invalid start address\n");
      std::abort();
    }
    window_url = framework::ExternalUrl{parsed->href()};
  }

  // 4. The boot language for the panel script.
  std::string boot_lang = boot_language();

  // 5. The main window.
  framework::WindowBuilder builder;
  builder.label = MAIN_WINDOW_LABEL;
  builder.url = std::move(window_url);
  builder.title = std::move(start.title);
  builder.inner_size = {DEFAULT_WINDOW_WIDTH, DEFAULT_WINDOW_HEIGHT};
  builder.min_inner_size = framework::Size{MAIN_WINDOW_MIN_WIDTH, MAIN_WINDOW_MIN_HEIGHT};
  builder.maximized = true;
  builder.visible = true;
  builder.init_scripts = main_window_init_scripts(start_url, boot_lang);
  Result<framework::WindowHandle> window = app.build_window(std::move(builder));
  if (!window) return Error{window.error()};

  // 6. WebRTC and media streams. A failure to hand the closure over is ignored.
  (void)(*window)->with_webview(enable_media_capture);

  // 7. The permission policy, for a start address on the web only.
  if (begins_with_http(start_url)) {
    std::optional<std::string> permission_host = host_of(start_url);
    (void)(*window)->with_webview([permission_host](WebKitWebView* view) {
      connect_permission_handler(view, permission_host);
    });
  }

  // 8. The sign-out watch, when shared sign-in is on now (the switch is read again here). Both
  // triggers send the window to the start address, never to the hand-off address.
  if (shared_signin_enabled()) install_signout_watch(*window, start_url);
  return {};
}

}  // namespace orvel::shell
