// The one-time setup hook: state for the page commands, the main window with its webview, the
// media settings and the permission policy. Main thread only.
#pragma once

#include <string>

#include "base/result.h"
#include "framework/gtk/app.h"
#include "src/main/core/window_rules.h"

namespace orvel::shell {

// What the entry hands to the setup hook.
struct ShellStart {
  std::string title;
  const std::string* start_url;  // the process-lifetime start address
};

Result<void> setup_shell(framework::App& app, ShellStart start);

}  // namespace orvel::shell
