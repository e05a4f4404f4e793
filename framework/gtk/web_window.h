// The GTK implementation of Window: one GtkWindow holding one WebKitWebView with a user-content
// manager of its own. The object may be shared with any thread; its GTK and WebKit members are
// touched only on the main thread, and every operation from elsewhere is posted there and awaited.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/glib/gobject_ptr.h"
#include "framework/gtk/window.h"

namespace orvel::framework {

class App;
namespace ipc {
class Carrier;
}

// What a new window needs from the application that builds it.
struct WindowDeps {
  ipc::Carrier* carrier = nullptr;  // attaches the page API to the new webview
  std::weak_ptr<App> app;
  GdkPixbuf* default_icon = nullptr;  // may be null: no icon
  WebKitWebContext* web_context = nullptr;
  // Called on the main thread once the window has been destroyed, by whatever means.
  std::function<void(class WebWindow*)> on_destroyed;
};

class WebWindow final : public Window, public std::enable_shared_from_this<WebWindow> {
 public:
  // Builds the window and its webview and starts the first load. Main thread. The label and the
  // address are checked by the caller.
  static std::shared_ptr<WebWindow> create(const WindowBuilder& builder, const std::string& address,
                                           WindowDeps deps);
  ~WebWindow() override;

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
  using Window::clear_all_browsing_data;
  void clear_all_browsing_data(std::function<void(Result<void>)> done) override;
  Result<void> with_webview(std::function<void(WebKitWebView*)> fn) override;

  Result<void> on_window_event(WindowEventListener listener) override;

 private:
  WebWindow(std::string label, WindowDeps deps);

  // Runs `op` on the main thread while the window lives; an error naming the window once it is
  // gone.
  template <class T>
  Result<T> on_main(std::function<Result<T>(WebWindow&)> op);
  Error gone() const;

  void build(const WindowBuilder& builder, const std::string& address);
  void center_now();
  void dispatch(WindowEventKind kind);
  void handle_destroyed();

  static void on_destroy(GtkWidget* widget, gpointer self) noexcept;
  static void on_active_changed(GObject* object, GParamSpec* spec, gpointer self) noexcept;
  static gboolean on_state_event(GtkWidget* widget, GdkEventWindowState* event,
                                 gpointer self) noexcept;
  static gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer self) noexcept;

  const std::string label_;
  WindowDeps deps_;

  // Main thread only.
  GRef<GtkWindow> window_;
  GRef<WebKitWebView> view_;
  GRef<WebKitUserContentManager> content_manager_;
  bool alive_ = false;
  bool active_ = false;
  bool fullscreen_ = false;
  // The builder's minimum inner size in pixels, which GTK holds every resize to.
  std::optional<std::pair<int, int>> min_size_;
  // A size asked for with set_size that the window has not reached yet, raised to min_size_ as
  // GTK raises it; center() uses it, since the resize takes effect only when the window manager
  // answers.
  std::optional<std::pair<int, int>> requested_size_;
  // center() ran while requested_size_ was pending: centre again when the size arrives.
  bool center_after_resize_ = false;
  std::vector<WindowEventListener> listeners_;
  std::vector<ScopedSignal> signals_;
};

}  // namespace orvel::framework
