/*
 * Offers a blocking form of the callback-based clearing call, with the answer carried back through
 * the main loop helper.
 */
#include "framework/gtk/window.h"

#include "framework/gtk/main_loop.h"

namespace orvel::framework {

Result<void> Window::clear_all_browsing_data() {
  return main_loop::wait_for_answer<void>(
      [this](std::function<void(Result<void>)> receiver) { clear_all_browsing_data(receiver); });
}

}  // namespace orvel::framework
