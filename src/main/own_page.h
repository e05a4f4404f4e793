// The own-page test on a live window, and the gate and readiness commands built on it.
#pragma once

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "framework/gtk/window.h"

namespace orvel::shell {

// The calling window is the main window showing a page of the platform host over https. Reads the
// webview's current address at every call: directly on the main thread, by a round trip to the
// main loop from any other thread. Every failure counts as false.
bool is_own_page(framework::Window& window);

// orvel_gate_open and orvel_gate_show: shows the calling window when it is the own page.
Result<nlohmann::json> orvel_gate_open(framework::Window& window);
// orvel_app_ready: answers whether the caller is the own page; changes nothing.
Result<nlohmann::json> orvel_app_ready(framework::Window& window);

}  // namespace orvel::shell
