// orvel_window_ctl: a page controls the window it runs in. Runs on a worker thread; each window
// operation is carried to the main loop by the window handle and awaited there.
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "framework/gtk/window.h"

namespace orvel::shell {

// Performs `op` on `window` and answers null, or the framework's text of the operation whose
// error counts ("size": only setting the size; "front": only giving the focus), or
// "orvel_window_ctl: unknown op". "size" leaves fullscreen and the maximized state first and
// centres the window after; those steps' errors are ignored.
Result<nlohmann::json> orvel_window_ctl(framework::Window& window, std::string_view op,
                                        std::optional<double> width, std::optional<double> height);

}  // namespace orvel::shell
