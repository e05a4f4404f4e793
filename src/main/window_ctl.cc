/*
 * Turns an operation word from a page into calls on that page's window. The word is parsed before
 * the window is touched, so an unknown one changes nothing. Results cast to void are dropped; the
 * one that counts becomes JSON null or an error.
 */
#include "src/main/window_ctl.h"

#include "src/main/core/window_rules.h"

namespace orvel::shell {
namespace {

// Success carries no value of its own, so it is answered as JSON null.
Result<nlohmann::json> answer(const Result<void>& done) {
  if (!done) return make_error(done.error());
  return nlohmann::json(nullptr);
}

}  // namespace

Result<nlohmann::json> orvel_window_ctl(framework::Window& window, std::string_view op,
                                        std::optional<double> width, std::optional<double> height) {
  std::optional<WindowOp> parsed = parse_window_op(op);
  if (!parsed) return make_error("orvel_window_ctl: unknown op");
  switch (*parsed) {
    case WindowOp::Size: {
      WindowSize size = window_ctl_size(width, height);
      // A fullscreen or maximized window would ignore the new size; the window manager gets the
      // requests in this order.
      (void)window.set_fullscreen(false);
      (void)window.unmaximize();
      // A failure here returns before centring, though the requests to leave fullscreen and the
      // maximized state have already been made.
      Result<void> sized = window.set_size({size.width, size.height});
      if (!sized) return make_error(sized.error());
      (void)window.center();
      return nlohmann::json(nullptr);
    }
    case WindowOp::Front:
      (void)window.show();
      return answer(window.set_focus());
    case WindowOp::Close:
      return answer(window.close());
    case WindowOp::Maximize:
      return answer(window.maximize());
    case WindowOp::Fullscreen:
      return answer(window.set_fullscreen(true));
    case WindowOp::Framed:
      return answer(window.set_decorations(true));
    case WindowOp::Frameless:
      return answer(window.set_decorations(false));
  }
  // Each listed operation returns above, so only a value outside the enumerators gets here.
  return make_error("orvel_window_ctl: unknown op");
}

}  // namespace orvel::shell
