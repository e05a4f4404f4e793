/*
 * Keeps one top-level GTK window filled by one WebKit view, and lets other threads operate it.
 * Construction runs straight on the calling thread, which must be the main thread; later
 * operations go through on_main or main_loop::call_async, which move the work there and refuse it
 * once the window has been destroyed. In the other direction, GTK signals reach static handlers
 * that carry a raw pointer to the object, update the remembered state and pass events on to the
 * listeners. Destruction ends in handle_destroyed, which tells the listeners, releases the GTK and
 * WebKit objects and then informs the owner. State is touched on the main thread alone, which is
 * why it has no lock here.
 */
#include "framework/gtk/web_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

#include "framework/gtk/ipc.h"
#include "framework/gtk/main_loop.h"
#include "framework/gtk/webkit_ptr.h"
#include "framework/url/url.h"

namespace orvel::framework {

namespace {

// Gives GTK a whole number from 1 to 1,000,000: 799.5 becomes 800, while 0 and -20 become 1. The
// finite test must come first, because NaN passes through std::clamp unchanged and has no
// meaningful integer value. Infinity therefore gives 1 as well, not the upper bound.
int to_pixels(double logical) {
  if (!std::isfinite(logical)) return 1;
  double clamped = std::clamp(logical, 1.0, 1.0e6);
  return static_cast<int>(std::lround(clamped));
}

// The settings every webview of the shell gets: scripts on, the inspector off, no pop-ups opened
// by script on their own, no file-URL loopholes. Everything else keeps WebKit's defaults.
GRef<WebKitSettings> make_settings() {
  auto settings = GRef<WebKitSettings>::adopt(webkit_settings_new());
  webkit_settings_set_enable_javascript(settings.get(), TRUE);
  webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings.get(), FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings.get(), FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings.get(), FALSE);
  return settings;
}

}  // namespace

// Creates no widget: build() needs weak_from_this(), which is empty until a shared_ptr owns the
// object.
WebWindow::WebWindow(std::string label, WindowDeps deps)
    : label_(std::move(label)), deps_(std::move(deps)) {}

WebWindow::~WebWindow() = default;

// Works in two steps so that a shared_ptr already owns the window when build() runs. Nothing here
// moves to the main thread, so the caller must be on it.
std::shared_ptr<WebWindow> WebWindow::create(const WindowBuilder& builder,
                                             const std::string& address, WindowDeps deps) {
  std::shared_ptr<WebWindow> window(new WebWindow(builder.label, std::move(deps)));
  window->build(builder, address);
  return window;
}

// The order matters: scripts are registered and signals connected before the address is loaded and
// the window shown, so the first document gets its scripts and the first window events are not
// missed.
void WebWindow::build(const WindowBuilder& builder, const std::string& address) {
  // GTK keeps toplevels alive in its own list until they are destroyed; this reference keeps the
  // pointer valid until handle_destroyed() lets go of it.
  window_ = GRef<GtkWindow>::retain(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
  GtkWindow* gtk_window = window_.get();
  gtk_window_set_title(gtk_window, builder.title.c_str());
  gtk_window_set_default_size(gtk_window, to_pixels(builder.inner_size.width),
                              to_pixels(builder.inner_size.height));
  // The converted minimum is also kept in min_size_, because set_size() has to work out in advance
  // which size GTK will settle on.
  if (builder.min_inner_size) {
    GdkGeometry hints{};
    hints.min_width = to_pixels(builder.min_inner_size->width);
    hints.min_height = to_pixels(builder.min_inner_size->height);
    min_size_ = std::make_pair(hints.min_width, hints.min_height);
    gtk_window_set_geometry_hints(gtk_window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (deps_.default_icon != nullptr) gtk_window_set_icon(gtk_window, deps_.default_icon);

  content_manager_ = GRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  auto settings = make_settings();
  // The web context and the content manager are construct-only properties, so they must be given
  // here and cannot be replaced on an existing view.
  view_ = GRef<WebKitWebView>::adopt(WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", deps_.web_context, "user-content-manager",
                   content_manager_.get(), "settings", settings.get(), nullptr)));

  // The page API goes in first, so that the window's own scripts can already use it.
  if (deps_.carrier != nullptr) {
    // The carrier receives a weak pointer, so this argument does not keep the window alive.
    deps_.carrier->attach(view_.get(), content_manager_.get(), weak_from_this(), deps_.app);
  }
  for (const auto& script : builder.init_scripts) {
    // The two null lists mean no address is included or excluded by pattern, so the script runs on
    // whatever page the view loads, also after a later navigation.
    WebKitUserScriptPtr user_script(
        webkit_user_script_new(script.source.c_str(),
                               script.main_frame_only ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME
                                                      : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(content_manager_.get(), user_script.get());
  }

  gtk_container_add(GTK_CONTAINER(gtk_window), GTK_WIDGET(view_.get()));
  gtk_widget_show(GTK_WIDGET(view_.get()));

  // The handlers get a raw `this`, so the connections must not outlast the object; each is stored
  // with its GTK object and dropped in handle_destroyed().
  signals_.emplace_back(gtk_window, g_signal_connect(gtk_window, "destroy",
                                                     G_CALLBACK(&WebWindow::on_destroy), this));
  signals_.emplace_back(gtk_window,
                        g_signal_connect(gtk_window, "notify::is-active",
                                         G_CALLBACK(&WebWindow::on_active_changed), this));
  signals_.emplace_back(gtk_window, g_signal_connect(gtk_window, "window-state-event",
                                                     G_CALLBACK(&WebWindow::on_state_event), this));
  signals_.emplace_back(gtk_window, g_signal_connect(gtk_window, "configure-event",
                                                     G_CALLBACK(&WebWindow::on_configure), this));
  // From here on on_main() accepts operations and handle_destroyed() does its work; both turn away
  // while this is false.
  alive_ = true;

  webkit_web_view_load_uri(view_.get(), address.c_str());

  // GTK remembers a maximize request made before the window is mapped and applies it when the
  // window appears.
  if (builder.maximized) gtk_window_maximize(gtk_window);
  if (builder.visible) {
    if (builder.focused) {
      gtk_widget_grab_focus(GTK_WIDGET(view_.get()));
      gtk_window_present(gtk_window);
    } else {
      // Asks the window manager not to hand over the keyboard when the window appears. It stays in
      // force until set_focus() turns it back on.
      gtk_window_set_focus_on_map(gtk_window, FALSE);
      gtk_widget_show(GTK_WIDGET(gtk_window));
    }
  }
}

Error WebWindow::gone() const { return make_error("window \"" + label_ + "\" is closed"); }

// Runs `op` on the main thread and blocks other threads until it is done. `self` keeps the object
// alive while the work is queued, but not its widgets, so alive_ is tested when the work runs and
// not when it is requested. If the user closes window "main" while a worker's set_size() is still
// queued, the worker gets `window "main" is closed` and `op` never sees the released pointers.
template <class T>
Result<T> WebWindow::on_main(std::function<Result<T>(WebWindow&)> op) {
  auto self = shared_from_this();
  return main_loop::call<T>([self, op = std::move(op)]() -> Result<T> {
    if (!self->alive_) return self->gone();
    return op(*self);
  });
}

Result<void> WebWindow::show() {
  return on_main<void>([](WebWindow& w) -> Result<void> {
    gtk_widget_show(GTK_WIDGET(w.window_.get()));
    return {};
  });
}

Result<void> WebWindow::hide() {
  return on_main<void>([](WebWindow& w) -> Result<void> {
    gtk_widget_hide(GTK_WIDGET(w.window_.get()));
    return {};
  });
}

Result<void> WebWindow::set_focus() {
  return on_main<void>([](WebWindow& w) -> Result<void> {
    // Undoes the setting build() makes for an unfocused window; it has to precede the present
    // call, which also shows a hidden window.
    gtk_window_set_focus_on_map(w.window_.get(), TRUE);
    gtk_window_present(w.window_.get());
    gtk_widget_grab_focus(GTK_WIDGET(w.view_.get()));
    return {};
  });
}

Result<void> WebWindow::close() {
  // Destroyed at once rather than through a delete event: gtk_window_close does nothing for a
  // window that was never shown, and the caller expects the window gone when this returns.
  return on_main<void>([](WebWindow& w) -> Result<void> {
    // The "destroy" signal is emitted inside this call, so handle_destroyed() has already run and
    // w.window_ is empty when it returns. The `self` held by on_main() keeps `w` itself valid. A
    // second close() gets the gone() error.
    gtk_widget_destroy(GTK_WIDGET(w.window_.get()));
    return {};
  });
}

Result<void> WebWindow::maximize() {
  return on_main<void>([](WebWindow& w) -> Result<void> {
    gtk_window_maximize(w.window_.get());
    return {};
  });
}

Result<void> WebWindow::unmaximize() {
  return on_main<void>([](WebWindow& w) -> Result<void> {
    gtk_window_unmaximize(w.window_.get());
    return {};
  });
}

// The window manager carries out maximize() in its own time, so a query straight after it may
// still give the old state.
Result<bool> WebWindow::is_maximized() {
  return on_main<bool>(
      [](WebWindow& w) -> Result<bool> { return gtk_window_is_maximized(w.window_.get()) != 0; });
}

Result<void> WebWindow::set_fullscreen(bool fullscreen) {
  return on_main<void>([fullscreen](WebWindow& w) -> Result<void> {
    if (fullscreen) {
      gtk_window_fullscreen(w.window_.get());
    } else {
      gtk_window_unfullscreen(w.window_.get());
    }
    return {};
  });
}

// Reads what on_state_event() last recorded, so the answer changes only when the window manager's
// event arrives, not when set_fullscreen() returns.
Result<bool> WebWindow::is_fullscreen() {
  return on_main<bool>([](WebWindow& w) -> Result<bool> { return w.fullscreen_; });
}

Result<void> WebWindow::set_decorations(bool decorated) {
  return on_main<void>([decorated](WebWindow& w) -> Result<void> {
    gtk_window_set_decorated(w.window_.get(), decorated ? TRUE : FALSE);
    return {};
  });
}

Result<void> WebWindow::set_size(Size logical) {
  return on_main<void>([logical](WebWindow& w) -> Result<void> {
    int width = to_pixels(logical.width);
    int height = to_pixels(logical.height);
    // The size the window will reach: centring with a smaller one would leave it off-centre, and
    // the pending centre would wait for a configure event that never comes.
    if (w.min_size_) {
      // With a minimum of 400 by 300, a request for 200 by 500 becomes 400 by 500.
      width = std::max(width, w.min_size_->first);
      height = std::max(height, w.min_size_->second);
    }
    // Remembered until on_configure() sees exactly this size. A centring still pending for an
    // earlier size is dropped, so center() must be called after set_size() to apply to the new
    // one.
    w.requested_size_ = std::make_pair(width, height);
    w.center_after_resize_ = false;
    gtk_window_resize(w.window_.get(), width, height);
    return {};
  });
}

// Reports the size GTK knows now, which can still be the old one just after set_size().
Result<Size> WebWindow::inner_size() {
  return on_main<Size>([](WebWindow& w) -> Result<Size> {
    int width = 0;
    int height = 0;
    gtk_window_get_size(w.window_.get(), &width, &height);
    return Size{static_cast<double>(width), static_cast<double>(height)};
  });
}

// After set_size() to 800 by 600, the window is placed at once as if it already had that size, and
// once more from on_configure() when it does. With no resize pending, it is placed only once.
Result<void> WebWindow::center() {
  return on_main<void>([](WebWindow& w) -> Result<void> {
    w.center_now();
    // The window manager may apply a pending resize after this move and place the window by
    // its own rules; centring once more when the new size has arrived keeps the result.
    w.center_after_resize_ = w.requested_size_.has_value();
    return {};
  });
}

void WebWindow::center_now() {
  GtkWindow* gtk_window = window_.get();
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(gtk_window));
  if (gdk_window == nullptr || !gtk_widget_get_mapped(GTK_WIDGET(gtk_window))) {
    // Not on screen yet: GTK centres it when it is mapped.
    gtk_window_set_position(gtk_window, GTK_WIN_POS_CENTER);
    return;
  }
  GdkMonitor* monitor =
      gdk_display_get_monitor_at_window(gtk_widget_get_display(GTK_WIDGET(gtk_window)), gdk_window);
  if (monitor == nullptr) return;
  GdkRectangle area{};
  // The work area leaves out panels and docks, and its origin need not be 0,0, for instance on a
  // second monitor; hence area.x and area.y are added below.
  gdk_monitor_get_workarea(monitor, &area);

  int width = 0;
  int height = 0;
  if (requested_size_) {
    std::tie(width, height) = *requested_size_;
  } else {
    gtk_window_get_size(gtk_window, &width, &height);
  }
  // The window manager's frame adds to the size; the frame's top-left corner is what moves.
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gdk_window, &frame);
  // A window of 800 by 600 in a frame of 802 by 630 gives 2 and 30. The lower bound of 0 covers a
  // frame reported no larger than the window.
  int extra_width = std::max(0, frame.width - gdk_window_get_width(gdk_window));
  int extra_height = std::max(0, frame.height - gdk_window_get_height(gdk_window));
  // For that window in a work area of 1920 by 1050 starting at 0,30, x is (1920 - 800 - 2) / 2 =
  // 559 and y is 30 + (1050 - 600 - 30) / 2 = 240. A window larger than the area starts at its
  // top-left corner instead of beyond it.
  int x = area.x + std::max(0, (area.width - width - extra_width) / 2);
  int y = area.y + std::max(0, (area.height - height - extra_height) / 2);
  gtk_window_move(gtk_window, x, y);
}

Result<std::string> WebWindow::title() {
  return on_main<std::string>([](WebWindow& w) -> Result<std::string> {
    // Null when no title was set, and a std::string cannot be built from null. The text is copied
    // here because it belongs to the widget.
    const char* text = gtk_window_get_title(w.window_.get());
    return std::string(text != nullptr ? text : "");
  });
}

Result<std::string> WebWindow::url() {
  return on_main<std::string>([](WebWindow& w) -> Result<std::string> {
    const char* uri = webkit_web_view_get_uri(w.view_.get());
    return std::string(uri != nullptr ? uri : "");
  });
}

// The address is parsed on the calling thread, so a bad one is refused before the window's state
// is looked at. Success means that loading was requested, not that the page arrived.
Result<void> WebWindow::navigate(const std::string& url) {
  auto parsed = url::Url::parse(url);
  if (!parsed) return make_error("cannot navigate: not an absolute address");
  return on_main<void>([address = parsed->href()](WebWindow& w) -> Result<void> {
    webkit_web_view_load_uri(w.view_.get(), address.c_str());
    return {};
  });
}

// Does not block, so it may be called on the main thread; `done` hears once through the
// Completion. The data manager is the web context's, so other windows sharing that context lose
// their data too.
void WebWindow::clear_all_browsing_data(std::function<void(Result<void>)> done) {
  auto self = shared_from_this();
  main_loop::call_async<void>(
      [self](main_loop::Completion<void> finish) {
        if (!self->alive_) return finish(self->gone());
        WebKitWebsiteDataManager* manager =
            webkit_web_view_get_website_data_manager(self->view_.get());
        if (manager == nullptr) return finish(make_error("the webview has no website data"));
        // WebKit's callback owns the answer, the window and a reference to the manager until it
        // runs; should it never run, the loop's close answers instead. The window is declared
        // first so that it outlives an answer given while the others are destroyed.
        struct Pending {
          std::shared_ptr<WebWindow> window;
          GRef<WebKitWebsiteDataManager> manager;
          main_loop::Completion<void> finish;
        };
        auto* pending = new Pending{self, GRef<WebKitWebsiteDataManager>::retain(manager), finish};
        // A time span of 0 means data of any age, and the null argument means the operation cannot
        // be cancelled.
        webkit_website_data_manager_clear(
            manager, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) noexcept {
              // Takes back the ownership that passed through the raw pointer, so Pending is freed
              // on success and failure alike.
              std::unique_ptr<Pending> cleared(static_cast<Pending*>(data));
              GErrorOut error;
              if (webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source),
                                                           result, error.out()) != 0) {
                cleared->finish({});
              } else {
                cleared->finish(make_error(std::string("clearing browsing data failed: ") +
                                           (error ? error->message : "unknown error")));
              }
            },
            pending);
      },
      std::move(done));
}

// Lends the view to `fn` for the duration of the call; a pointer kept longer may outlive the view.
// Turning the exception into an error matters for a posted call: otherwise run_posted() would only
// log it, and the waiting caller would be told that the operation never ran.
Result<void> WebWindow::with_webview(std::function<void(WebKitWebView*)> fn) {
  return on_main<void>([fn = std::move(fn)](WebWindow& w) -> Result<void> {
    try {
      fn(w.view_.get());
    } catch (const std::exception& e) {
      return make_error(std::string("the webview task failed: ") + e.what());
    }
    return {};
  });
}

Result<void> WebWindow::on_window_event(WindowEventListener listener) {
  return on_main<void>([listener = std::move(listener)](WebWindow& w) -> Result<void> {
    w.listeners_.push_back(listener);
    return {};
  });
}

// A listener added during an event first hears the next one. Exceptions end here because the
// callers are noexcept signal handlers, where an escaping one would end the process; the remaining
// listeners still run.
void WebWindow::dispatch(WindowEventKind kind) {
  // A listener may add listeners or close the window; it works on a copy of the list.
  auto listeners = listeners_;
  WindowEvent event{kind};
  for (const auto& listener : listeners) {
    try {
      listener(event);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "window %s: an event listener failed: %s\n", label_.c_str(), e.what());
    } catch (...) {
      std::fprintf(stderr, "window %s: an event listener failed\n", label_.c_str());
    }
  }
}

// alive_ drops first, so a listener that calls back into the window gets the gone() error instead
// of starting a second teardown. The listeners hear the event while the widgets are still
// referenced, and are then released along with whatever they own. The owner comes last, since it
// may give up its reference to this object.
void WebWindow::handle_destroyed() {
  if (!alive_) return;
  alive_ = false;
  dispatch(WindowEventKind::Destroyed);
  listeners_.clear();
  signals_.clear();
  view_.reset();
  content_manager_.reset();
  window_.reset();
  if (deps_.on_destroyed) deps_.on_destroyed(this);
}

void WebWindow::on_destroy(GtkWidget*, gpointer self) noexcept {
  auto* window = static_cast<WebWindow*>(self);
  // The registry may hold the last strong reference and drops it in on_destroyed.
  std::shared_ptr<WebWindow> keep = window->weak_from_this().lock();
  window->handle_destroyed();
}

void WebWindow::on_active_changed(GObject*, GParamSpec*, gpointer self) noexcept {
  auto* window = static_cast<WebWindow*>(self);
  if (!window->alive_) return;
  bool active = gtk_window_is_active(window->window_.get()) != 0;
  // GTK may notify without a real change; comparing with the remembered value gives listeners one
  // event per change.
  if (active == window->active_) return;
  window->active_ = active;
  window->dispatch(active ? WindowEventKind::Focused : WindowEventKind::Unfocused);
}

gboolean WebWindow::on_state_event(GtkWidget*, GdkEventWindowState* event, gpointer self) noexcept {
  auto* window = static_cast<WebWindow*>(self);
  // new_window_state carries the full set of flags, so testing the one bit stays right when the
  // window is also maximized.
  window->fullscreen_ = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  return FALSE;
}

gboolean WebWindow::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self) noexcept {
  auto* window = static_cast<WebWindow*>(self);
  // With 800 by 600 requested, an event for 640 by 480 leaves the request waiting, and one for 800
  // by 600 completes it.
  if (window->requested_size_ &&
      *window->requested_size_ == std::make_pair(event->width, event->height)) {
    // Centred with the size just reached, before it stops counting as requested.
    if (window->center_after_resize_) {
      window->center_after_resize_ = false;
      window->center_now();
    }
    window->requested_size_.reset();
  }
  // FALSE lets GTK's own configure handler run, which it needs to take up the new size.
  return FALSE;
}

}  // namespace orvel::framework
