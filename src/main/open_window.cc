#include "src/main/open_window.h"

#include <utility>

#include "src/main/app_instance.h"
#include "src/main/core/window_rules.h"
#include "src/main/panel_script.h"

namespace orvel::shell {
namespace {

constexpr AddressRefusals kOpenWindowRefusals{"orvel_open_window: no panel address",
                                              "orvel_open_window: bad address",
                                              "orvel_open_window: foreign host refused"};
// Only the first text names the command: the page sees these exact words.
constexpr AddressRefusals kOpenAppWindowRefusals{"orvel_open_app_window: no panel address",
                                                 "bad address", "foreign host refused"};

}  // namespace

Result<nlohmann::json> orvel_open_window(framework::App& app, const std::string& url,
                                         std::optional<double> width, std::optional<double> height,
                                         const std::optional<std::string>& label,
                                         const std::optional<std::string>& title) {
  Result<std::string> address = accept_platform_address(url, kOpenWindowRefusals);
  if (!address) return make_error(address.error());

  std::string window_label = sanitize_window_label(label.value_or(DEFAULT_APP_WINDOW_LABEL));
  if (framework::WindowHandle existing = app.get_window(window_label)) {
    (void)existing->show();
    (void)existing->set_focus();
    return nlohmann::json(nullptr);
  }

  WindowSize size = further_window_size(width, height);
  framework::WindowBuilder builder;
  builder.label = std::move(window_label);
  builder.url = framework::ExternalUrl{std::move(address).value()};
  builder.title = default_window_title(title);
  builder.inner_size = {size.width, size.height};
  builder.min_inner_size = std::nullopt;
  builder.maximized = false;
  builder.visible = true;
  builder.focused = true;
  builder.init_scripts = {{further_window_init_script(), true}};

  Result<framework::WindowHandle> built = app.build_window(std::move(builder));
  if (!built) return make_error(built.error());
  (void)(*built)->set_focus();
  return nlohmann::json(nullptr);
}

Result<nlohmann::json> orvel_open_app_window(const std::string& url) {
  Result<std::string> address = accept_platform_address(url, kOpenAppWindowRefusals);
  if (!address) return make_error(address.error());
  Result<std::string> program = current_exe();
  if (!program) return make_error(program.error());
  Result<pid_t> started = spawn_detached(*program, {*program, *address});
  if (!started) return make_error(started.error());
  return nlohmann::json(nullptr);
}

}  // namespace orvel::shell
