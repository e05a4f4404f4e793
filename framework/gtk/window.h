// Windows, each with one webview. A WindowHandle may be used from any thread: on the main thread
// an operation runs directly; on any other thread it is posted to the main loop and awaited. All
// GTK and WebKit objects themselves stay on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/result.h"

typedef struct _WebKitWebView WebKitWebView;

namespace orvel::framework {

// Where a window's webview goes first: an external web address, or a page of the shell's own
// content (a path such as "index.html", served from the embedded assets). An external address must
// be an absolute URL by the WHATWG URL Standard (framework/url, the parser the access list and the
// start rules use); the webview loads its serialization.
struct ExternalUrl {
  std::string url;
};
struct AppUrl {
  std::string path;
};
using WindowUrl = std::variant<ExternalUrl, AppUrl>;

struct InitScript {
  std::string source;
  bool main_frame_only = true;
};

struct Size {
  double width = 0;
  double height = 0;
};

struct WindowBuilder {
  std::string label;
  WindowUrl url = AppUrl{"index.html"};
  std::string title;
  Size inner_size{800, 600};
  std::optional<Size> min_inner_size;
  bool maximized = false;
  bool visible = true;
  bool focused = true;
  std::vector<InitScript> init_scripts;  // run before every page, after the page API script
};

enum class WindowEventKind { Focused, Unfocused, Destroyed };
struct WindowEvent {
  WindowEventKind kind;
};
using WindowEventListener = std::function<void(const WindowEvent&)>;

class Window {
 public:
  virtual ~Window() = default;

  virtual const std::string& label() const = 0;

  // Window operations. Each fails with the framework's text when the window is gone.
  virtual Result<void> show() = 0;
  virtual Result<void> hide() = 0;
  virtual Result<void> set_focus() = 0;
  virtual Result<void> close() = 0;
  virtual Result<void> maximize() = 0;
  virtual Result<void> unmaximize() = 0;
  virtual Result<bool> is_maximized() = 0;
  virtual Result<void> set_fullscreen(bool fullscreen) = 0;
  virtual Result<bool> is_fullscreen() = 0;
  virtual Result<void> set_decorations(bool decorated) = 0;
  virtual Result<void> set_size(Size logical) = 0;  // inner size in logical pixels
  virtual Result<Size> inner_size() = 0;
  virtual Result<void> center() = 0;
  virtual Result<std::string> title() = 0;

  // Webview operations.
  virtual Result<std::string> url() = 0;  // the webview's current address
  // Loads `url`, an absolute URL by the WHATWG URL Standard, as its serialization.
  virtual Result<void> navigate(const std::string& url) = 0;
  // Clears all website data of the webview (cookies, HttpOnly ones too, and the local and session
  // storage of live pages). Any thread; this is the form for the main thread, which must not wait
  // for its own loop. `done` runs exactly once: on the main thread when WebKit has answered, or
  // with main_loop::kLoopEndedText when the loop closes first; at once on the calling thread when
  // the loop has already closed or the window is gone. On the main thread `done` may run before
  // this returns. The window object lives at least until `done` has run, so `done` may use it.
  virtual void clear_all_browsing_data(std::function<void(Result<void>)> done) = 0;
  // The same, waiting for the answer. Worker and watcher threads only: on the main thread it fails
  // at once with main_loop::kMainThreadWaitText. The wait ends when the loop closes.
  Result<void> clear_all_browsing_data();
  // Runs `fn` with the native view on the main thread (directly when called there). Off the main
  // thread this waits until `fn` has run.
  virtual Result<void> with_webview(std::function<void(WebKitWebView*)> fn) = 0;

  // Window-event listeners run on the main thread for as long as the window lives.
  virtual Result<void> on_window_event(WindowEventListener listener) = 0;
};

using WindowHandle = std::shared_ptr<Window>;

}  // namespace orvel::framework
