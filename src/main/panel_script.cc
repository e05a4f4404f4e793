#include "src/main/panel_script.h"

#include <optional>

#include "framework/url/url.h"
#include "src/main/core/quote_text.h"
#include "src/main/core/start_url.h"

namespace orvel::shell {

std::string panel_init_script(const std::string& start_url, const std::string& boot_lang) {
  std::string script = "window.__OV_PANEL_URL=" + quote_text(start_url) +
                       ";\nwindow.__OV_BOOT_LANG=" + quote_text(boot_lang) + ";\n";
  script.append(DESKTOP_BRIDGE_JS);
  return script;
}

std::string further_window_init_script() {
  // The built-in address always parses; its serialisation is the same text.
  std::optional<url::Url> parsed = url::Url::parse(DEFAULT_START_URL);
  const std::string& panel_url = parsed ? parsed->href() : DEFAULT_START_URL;
  std::string script = "window.__OV_PANEL_URL=" + quote_text(panel_url) + ";\n";
  script.append(DESKTOP_BRIDGE_JS);
  return script;
}

}  // namespace orvel::shell
