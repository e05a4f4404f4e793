// The base of the unit tests' window doubles: it knows its label, and every operation fails with
// "not used by these tests" until a double overrides the ones its tests exercise.
#pragma once

#include <string>
#include <utility>

#include "framework/gtk/window.h"

namespace orvel::shell::testing {

// Gives each operation below a failing body, so a double overrides only what its tests need, and a
// call nobody expected shows up as an error Result.
class UnusedWindow : public framework::Window {
 public:
  explicit UnusedWindow(std::string label) : label_(std::move(label)) {}

  const std::string& label() const override { return label_; }
  Result<void> show() override { return unused(); }
  Result<void> hide() override { return unused(); }
  Result<void> set_focus() override { return unused(); }
  Result<void> close() override { return unused(); }
  Result<void> maximize() override { return unused(); }
  Result<void> unmaximize() override { return unused(); }
  Result<bool> is_maximized() override { return unused(); }
  Result<void> set_fullscreen(bool) override { return unused(); }
  Result<bool> is_fullscreen() override { return unused(); }
  Result<void> set_decorations(bool) override { return unused(); }
  Result<void> set_size(framework::Size) override { return unused(); }
  Result<framework::Size> inner_size() override { return unused(); }
  Result<void> center() override { return unused(); }
  Result<std::string> title() override { return unused(); }
  Result<std::string> url() override { return unused(); }
  Result<void> navigate(const std::string&) override { return unused(); }
  // There is no return value to carry the error, so it goes to the callback, which runs before
  // this function returns.
  void clear_all_browsing_data(std::function<void(Result<void>)> done) override { done(unused()); }
  // The callback is dropped without being called; the returned error is the only sign of that.
  Result<void> with_webview(std::function<void(WebKitWebView*)>) override { return unused(); }
  Result<void> on_window_event(framework::WindowEventListener) override { return unused(); }

 protected:
  // Returns a bare Error, which converts to each Result type used above, so one helper serves
  // operations with and without a value.
  static Error unused() { return Error{"not used by these tests"}; }

 private:
  std::string label_;
};

}  // namespace orvel::shell::testing
