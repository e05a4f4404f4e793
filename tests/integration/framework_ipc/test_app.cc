/*
 * Wraps GTK windows and their webviews behind the framework's window and app interfaces. open()
 * builds a window with its webview, attaches the view to the carrier and stores a shared handle by
 * label, which get_window() and windows() hand out. A window keeps raw GTK pointers that destroy()
 * sets to null, so later calls that need them return an error instead of touching freed widgets.
 * Closing a window leaves its entry in the map until forget(), a reused label or the app's
 * destructor removes it.
 */
#include "test_app.h"

namespace orvel::framework::testing {

namespace {
Error gone() { return make_error("window not found"); }
}  // namespace

TestWindow::~TestWindow() { destroy(); }

void TestWindow::destroy() {
  if (window_) {
    GtkWidget* w = GTK_WIDGET(window_);
    // Both pointers are cleared before the GTK call because destruction emits signals: a handler
    // that calls back in finds no window, and a second destroy() does nothing.
    window_ = nullptr;
    view_ = nullptr;
    gtk_widget_destroy(w);
  }
}

Result<void> TestWindow::show() {
  if (!window_) return gone();
  gtk_widget_show_all(GTK_WIDGET(window_));
  return {};
}
Result<void> TestWindow::hide() {
  if (!window_) return gone();
  gtk_widget_hide(GTK_WIDGET(window_));
  return {};
}
Result<void> TestWindow::set_focus() {
  if (!window_) return gone();
  gtk_window_present(window_);
  return {};
}
Result<void> TestWindow::close() {
  destroy();
  return {};
}
Result<void> TestWindow::maximize() {
  if (!window_) return gone();
  gtk_window_maximize(window_);
  return {};
}
Result<void> TestWindow::unmaximize() {
  if (!window_) return gone();
  gtk_window_unmaximize(window_);
  return {};
}
Result<bool> TestWindow::is_maximized() {
  if (!window_) return gone();
  return bool(gtk_window_is_maximized(window_));
}
Result<void> TestWindow::set_fullscreen(bool fullscreen) {
  if (!window_) return gone();
  fullscreen ? gtk_window_fullscreen(window_) : gtk_window_unfullscreen(window_);
  return {};
}
Result<bool> TestWindow::is_fullscreen() {
  if (!window_) return gone();
  // The GdkWindow is null until the widget is realized; such a window reports false, not an error.
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  return gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN);
}
Result<void> TestWindow::set_decorations(bool decorated) {
  if (!window_) return gone();
  gtk_window_set_decorated(window_, decorated);
  return {};
}
Result<void> TestWindow::set_size(Size logical) {
  if (!window_) return gone();
  // The casts drop fractions, so 800.9 becomes 800.
  gtk_window_resize(window_, int(logical.width), int(logical.height));
  return {};
}
Result<Size> TestWindow::inner_size() {
  if (!window_) return gone();
  int w = 0, h = 0;
  gtk_window_get_size(window_, &w, &h);
  return Size{double(w), double(h)};
}
Result<void> TestWindow::center() { return {}; }
Result<std::string> TestWindow::title() {
  if (!window_) return gone();
  const char* t = gtk_window_get_title(window_);
  return std::string(t ? t : "");
}
Result<std::string> TestWindow::url() {
  if (!view_) return gone();
  const char* u = webkit_web_view_get_uri(view_);
  return std::string(u ? u : "");
}
Result<void> TestWindow::navigate(const std::string& url) {
  if (!view_) return gone();
  webkit_web_view_load_uri(view_, url.c_str());
  return {};
}
// Nothing is cleared; done runs synchronously, before this call returns.
void TestWindow::clear_all_browsing_data(std::function<void(Result<void>)> done) { done({}); }
Result<void> TestWindow::with_webview(std::function<void(WebKitWebView*)> fn) {
  if (!view_) return gone();
  fn(view_);
  return {};
}
Result<void> TestWindow::on_window_event(WindowEventListener) { return {}; }

TestApp::TestApp(AppContext context, CommandHandler handler) : context_(std::move(context)) {
  // Uses the member context_, since the parameter has already been moved from.
  carrier_ = std::make_unique<ipc::Carrier>(context_, std::move(handler));
}

TestApp::~TestApp() {
  // Handles go first, so a window whose last reference is here is destroyed while the carrier
  // still exists.
  windows_.clear();
  carrier_.reset();
}

Result<WindowHandle> TestApp::build_window(WindowBuilder) { return make_error("not offered"); }

WindowHandle TestApp::get_window(const std::string& label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

std::vector<WindowHandle> TestApp::windows() {
  std::vector<WindowHandle> out;
  for (auto& [label, window] : windows_) out.push_back(window);
  return out;
}

Result<void> TestApp::emit(const std::string& event, nlohmann::json payload) {
  return carrier_->emit(event, payload);
}

std::shared_ptr<TestWindow> TestApp::open(const std::string& label, const std::string& title) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  // The content manager property can be set only at construction, hence g_object_new.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager,
                                            nullptr));
  g_object_unref(manager);  // the view holds it
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), 640, 480);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  auto handle = std::make_shared<TestWindow>(label, view, GTK_WINDOW(window));
  // shared_from_this() needs the app to be owned by a shared_ptr already; on a stack object it
  // throws std::bad_weak_ptr.
  carrier_->attach(view, manager, handle, std::static_pointer_cast<App>(shared_from_this()));
  gtk_widget_show_all(window);
  // A repeated label replaces the earlier handle, destroying that window if nothing else holds it.
  windows_[label] = handle;
  return handle;
}

}  // namespace orvel::framework::testing
