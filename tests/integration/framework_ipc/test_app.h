// A minimal application on the framework for the carrier's tests: GTK windows with one webview
// each, every webview attached to one Carrier with the test's command handler and access list.
// Main thread only, except where Window's contract says otherwise.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>

#include "framework/gtk/app.h"
#include "framework/gtk/ipc.h"
#include "framework/gtk/window.h"

namespace orvel::framework::testing {

class TestWindow : public Window, public std::enable_shared_from_this<TestWindow> {
 public:
  TestWindow(std::string label, WebKitWebView* view, GtkWindow* window)
      : label_(std::move(label)), view_(view), window_(window) {}
  ~TestWindow() override;

  const std::string& label() const override { return label_; }
  Result<void> show() override;
  Result<void> hide() override;
  Result<void> set_focus() override;
  Result<void> close() override;
  Result<void> maximize() override;
  Result<void> unmaximize() override;
  Result<bool> is_maximized() override;
  Result<void> set_fullscreen(bool fullscreen) override;
  Result<bool> is_fullscreen() override;
  Result<void> set_decorations(bool decorated) override;
  Result<void> set_size(Size logical) override;
  Result<Size> inner_size() override;
  Result<void> center() override;
  Result<std::string> title() override;
  Result<std::string> url() override;
  Result<void> navigate(const std::string& url) override;
  void clear_all_browsing_data(std::function<void(Result<void>)> done) override;
  Result<void> with_webview(std::function<void(WebKitWebView*)> fn) override;
  Result<void> on_window_event(WindowEventListener listener) override;

  WebKitWebView* view() const { return view_; }
  // Destroys the GTK window and its webview now.
  void destroy();

 private:
  std::string label_;
  WebKitWebView* view_;
  GtkWindow* window_;
};

class TestApp : public App {
 public:
  TestApp(AppContext context, CommandHandler handler);
  ~TestApp() override;

  const AppContext& context() const override { return context_; }
  Result<WindowHandle> build_window(WindowBuilder builder) override;
  WindowHandle get_window(const std::string& label) override;
  std::vector<WindowHandle> windows() override;
  Result<void> emit(const std::string& event, nlohmann::json payload) override;
  void exit(int) override {}

  std::shared_ptr<TestWindow> open(const std::string& label, const std::string& title);
  void forget(const std::string& label) { windows_.erase(label); }

 private:
  AppContext context_;
  std::unique_ptr<ipc::Carrier> carrier_;
  std::map<std::string, std::shared_ptr<TestWindow>> windows_;
};

}  // namespace orvel::framework::testing
