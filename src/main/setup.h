// The one-time setup hook: state for the page commands, the main window with its webview, the
// media settings and the permission policy. Main thread only.
#pragma once

#include <string>

#include "base/result.h"
#include "framework/gtk/app.h"

namespace orvel::shell {

inline constexpr double DEFAULT_WINDOW_WIDTH = 1280;
inline constexpr double DEFAULT_WINDOW_HEIGHT = 800;
inline constexpr double MAIN_WINDOW_MIN_WIDTH = 480;
inline constexpr double MAIN_WINDOW_MIN_HEIGHT = 360;

// What the entry hands to the setup hook.
struct ShellStart {
  std::string title;
  const std::string* start_url;  // the process-lifetime start address
};

Result<void> setup_shell(framework::App& app, ShellStart start);

}  // namespace orvel::shell
