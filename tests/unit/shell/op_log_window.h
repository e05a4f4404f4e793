// A window for the command tests that writes down every operation it is asked for, in order, and
// fails the ones a test names with the text the test gives.
#pragma once

#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/unit/shell/fake_window.h"

namespace orvel::shell::testing {

class OpLogWindow : public testing::UnusedWindow {
 public:
  explicit OpLogWindow(std::string label, std::string url = "")
      : UnusedWindow(std::move(label)), url_(std::move(url)) {}

  // Operation names as recorded: "show", "focus", "close", "maximize", "unmaximize",
  // "fullscreen on", "fullscreen off", "decorations on", "decorations off", "size WxH", "center".
  // An entry in `errors` makes every operation whose record begins with the key fail.
  std::map<std::string, std::string> errors;

  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  Result<void> show() override { return record("show"); }
  Result<void> hide() override { return record("hide"); }
  Result<void> set_focus() override { return record("focus"); }
  Result<void> close() override { return record("close"); }
  Result<void> maximize() override { return record("maximize"); }
  Result<void> unmaximize() override { return record("unmaximize"); }
  Result<void> set_fullscreen(bool on) override {
    return record(on ? "fullscreen on" : "fullscreen off");
  }
  Result<void> set_decorations(bool on) override {
    return record(on ? "decorations on" : "decorations off");
  }
  Result<void> set_size(framework::Size size) override {
    char text[64];
    std::snprintf(text, sizeof text, "size %gx%g", size.width, size.height);
    return record(text);
  }
  Result<void> center() override { return record("center"); }
  Result<std::string> url() override { return url_; }

 private:
  Result<void> record(const std::string& call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
    for (const auto& [prefix, text] : errors) {
      if (call.compare(0, prefix.size(), prefix) == 0) return Error{text};
    }
    return {};
  }

  std::string url_;
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

}  // namespace orvel::shell::testing
