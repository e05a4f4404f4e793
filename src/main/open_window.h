// Further panel windows in this process (orvel_open_window) and new instances of the shell in
// processes of their own (orvel_open_app_window). Both accept only https addresses on the
// platform host.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "framework/gtk/app.h"

namespace orvel::shell {

// Brings the window labelled sanitize_window_label(label or "orvel-game") forward when it exists
// (the main window included; nothing else of it changes), else builds it: visible, focused, not
// maximized, no minimum size, the clamped size, default_window_title(title) and the further-window
// panel script. Any thread; the framework builds the window on the main thread and refuses a label
// that another call took meanwhile with its own error text, which is answered unchanged.
Result<nlohmann::json> orvel_open_window(framework::App& app, const std::string& url,
                                         std::optional<double> width, std::optional<double> height,
                                         const std::optional<std::string>& label,
                                         const std::optional<std::string>& title);

// Starts the running program anew with the serialised address as its one argument, inheriting
// environment, working directory and standard streams. The process is not waited for; the main
// loop reaps it when it ends. Main thread.
Result<nlohmann::json> orvel_open_app_window(const std::string& url);

}  // namespace orvel::shell
