// The page script of every panel window: the window's page globals followed by the desktop bridge
// and the launcher guard (scripts/desktop_bridge.js, built into the program). The caller adds the
// text as the window's init script for the main frame only. Pure text; any thread.
#pragma once

#include <string>
#include <string_view>

namespace orvel::shell {

// The desktop bridge and then the launcher guard, exactly as built into the program.
extern const std::string_view DESKTOP_BRIDGE_JS;

// Main-window form: start address and boot language.
//   window.__OV_PANEL_URL="<start_url>";
//   window.__OV_BOOT_LANG="<boot_lang>";
//   <DESKTOP_BRIDGE_JS>
std::string panel_init_script(const std::string& start_url, const std::string& boot_lang);

// Further-window form: the serialised DEFAULT_START_URL, and no boot language.
//   window.__OV_PANEL_URL="<DEFAULT_START_URL as the URL parser serialises it>";
//   <DESKTOP_BRIDGE_JS>
std::string further_window_init_script();

}  // namespace orvel::shell
