#include "src/main/own_page.h"

#include "src/main/core/own_page.h"

namespace orvel::shell {

bool is_own_page(framework::Window& window) {
  if (window.label() != MAIN_WINDOW_LABEL) return false;
  Result<std::string> address = window.url();
  return address.ok() && is_own_page_address(window.label(), *address);
}

Result<nlohmann::json> orvel_gate_open(framework::Window& window) {
  if (!is_own_page(window)) return Error{"gate: not the application's own page"};
  Result<void> shown = window.show();
  if (!shown) return Error{shown.error()};
  return nlohmann::json(nullptr);
}

Result<nlohmann::json> orvel_app_ready(framework::Window& window) {
  if (!is_own_page(window)) return Error{"ready: not the application's own page"};
  return nlohmann::json(nullptr);
}

}  // namespace orvel::shell
