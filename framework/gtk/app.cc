#include "framework/gtk/app.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>

#include "base/glib/gobject_ptr.h"
#include "framework/gtk/app_scheme.h"
#include "framework/gtk/ipc.h"
#include "framework/gtk/main_loop.h"
#include "framework/gtk/schemes.h"
#include "framework/gtk/web_window.h"
#include "framework/url/url.h"
#include "framework/window/window_label.h"

namespace orvel::framework {

namespace {

constexpr std::uint32_t kMaxIconSide = 1024;

// The context's icon as a pixbuf that borrows the constant pixels. GdkPixbuf's RGBA is straight
// (not premultiplied) alpha, the same as IconImage, so no conversion is needed.
GRef<GdkPixbuf> icon_pixbuf(const std::optional<IconImage>& icon) {
  if (!icon || icon->rgba == nullptr || icon->width == 0 || icon->height == 0 ||
      icon->width > kMaxIconSide || icon->height > kMaxIconSide) {
    return nullptr;
  }
  return GRef<GdkPixbuf>::adopt(gdk_pixbuf_new_from_data(
      icon->rgba, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon->width),
      static_cast<int>(icon->height), static_cast<int>(icon->width * 4), nullptr, nullptr));
}

class GtkApp final : public App {
 public:
  GtkApp(AppContext context, SetupHook setup)
      : context_(std::move(context)),
        setup_(std::move(setup)),
        loop_(g_main_loop_new(nullptr, FALSE), g_main_loop_unref) {}

  // Main thread, right after construction: the parts that need the object at its final address.
  void init(CommandHandler handler) {
    carrier_ = std::make_unique<ipc::Carrier>(context_, std::move(handler));
    default_icon_ = icon_pixbuf(context_.default_window_icon);
    web_context_ = webkit_web_context_get_default();
    register_app_scheme(web_context_, context_);
  }

  const AppContext& context() const override { return context_; }

  Result<WindowHandle> build_window(WindowBuilder builder) override {
    auto self = std::static_pointer_cast<GtkApp>(shared_from_this());
    return main_loop::call<WindowHandle>(
        [self, builder = std::move(builder)]() { return self->create_window(builder); });
  }

  WindowHandle get_window(const std::string& label) override {
    std::lock_guard lock(windows_mutex_);
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second;
  }

  std::vector<WindowHandle> windows() override {
    std::lock_guard lock(windows_mutex_);
    std::vector<WindowHandle> all;
    all.reserve(windows_.size());
    for (const auto& [label, window] : windows_) all.push_back(window);
    return all;
  }

  Result<void> emit(const std::string& event, nlohmann::json payload) override {
    return carrier_->emit(event, payload);
  }
  Result<void> emit_json_text(const std::string& event, const std::string& payload_json) override {
    return carrier_->emit_json_text(event, payload_json);
  }

  void exit(int code) override {
    bool expected = false;
    if (exit_requested_.compare_exchange_strong(expected, true)) exit_code_.store(code);
    // Quitting through the loop (not g_main_loop_quit here) also covers a request made before the
    // loop runs: it is carried out as soon as the loop starts.
    std::shared_ptr<GMainLoop> loop = loop_;
    main_loop::post([loop] { g_main_loop_quit(loop.get()); });
  }

  int run() {
    auto self = std::static_pointer_cast<GtkApp>(shared_from_this());
    main_loop::post([self] { self->run_setup(); });
    g_main_loop_run(loop_.get());
    main_loop::close();
    return exit_code_.load();
  }

 private:
  Result<WindowHandle> create_window(const WindowBuilder& builder) {
    if (!is_valid_window_label(builder.label)) {
      return make_error("window label \"" + builder.label +
                        "\" is invalid: use a-z, A-Z, 0-9, \"-\", \"/\", \":\" and \"_\" only");
    }
    {
      std::lock_guard lock(windows_mutex_);
      if (windows_.count(builder.label) != 0) {
        return make_error("a window with the label \"" + builder.label + "\" already exists");
      }
    }
    std::string address;
    if (const auto* external = std::get_if<ExternalUrl>(&builder.url)) {
      // Judged by the same WHATWG parser as the access list and the start rules, so an address
      // the shell accepted is never refused here; WebKit gets its serialization.
      auto parsed = url::Url::parse(external->url);
      if (!parsed) return make_error("window \"" + builder.label + "\": not an absolute address");
      address = parsed->href();
    } else {
      address = app_url(std::get<AppUrl>(builder.url).path);
    }

    WindowDeps deps;
    deps.carrier = carrier_.get();
    deps.app = weak_from_this();
    deps.default_icon = default_icon_.get();
    deps.web_context = web_context_;
    std::weak_ptr<App> weak_app = weak_from_this();
    deps.on_destroyed = [weak_app](WebWindow* window) {
      if (auto app = weak_app.lock()) static_cast<GtkApp*>(app.get())->window_destroyed(window);
    };

    // The window is in the registry before its first load starts handing page calls over.
    auto window = WebWindow::create(builder, address, std::move(deps));
    std::lock_guard lock(windows_mutex_);
    windows_.emplace(builder.label, window);
    return WindowHandle(window);
  }

  void window_destroyed(WebWindow* window) {
    std::shared_ptr<WebWindow> removed;
    bool none_left = false;
    {
      std::lock_guard lock(windows_mutex_);
      auto it = windows_.find(window->label());
      if (it != windows_.end() && it->second.get() == window) {
        removed = std::move(it->second);
        windows_.erase(it);
      }
      none_left = windows_.empty();
    }
    // Closing the last window ends the application, as users expect.
    if (removed && none_left) exit(0);
  }

  void run_setup() {
    Result<void> result = make_error("setup hook missing");
    try {
      result = setup_ ? setup_(*this) : Result<void>();
    } catch (const std::exception& e) {
      result = make_error(e.what());
    } catch (...) {
      result = make_error("unknown error");
    }
    if (!result.ok()) {
      std::fprintf(stderr, "Failed to setup app: %s\n", result.error().c_str());
      std::fflush(nullptr);
      // WebKit's threads are still running; a plain exit would run static destructors under them.
      std::_Exit(EXIT_FAILURE);
    }
  }

  AppContext context_;
  SetupHook setup_;
  std::shared_ptr<GMainLoop> loop_;
  std::unique_ptr<ipc::Carrier> carrier_;
  GRef<GdkPixbuf> default_icon_;
  WebKitWebContext* web_context_ = nullptr;  // the default context, never freed

  std::mutex windows_mutex_;
  std::map<std::string, std::shared_ptr<WebWindow>> windows_;

  std::atomic<bool> exit_requested_{false};
  std::atomic<int> exit_code_{0};
};

}  // namespace

Result<std::shared_ptr<App>> build_application(AppContext context, CommandHandler handler,
                                               SetupHook setup) {
  static bool built = false;
  if (built) return make_error("the application has already been built");

  main_loop::set_main_thread();
  if (g_get_prgname() == nullptr && !context.identity.package_name.empty()) {
    g_set_prgname(context.identity.package_name.c_str());
  }
  if (!context.identity.product_name.empty()) {
    g_set_application_name(context.identity.product_name.c_str());
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    return make_error(std::string("failed to initialise GTK: cannot open display ") +
                      (display != nullptr && *display != '\0' ? display : "(none set)"));
  }
  built = true;

  auto app = std::make_shared<GtkApp>(std::move(context), std::move(setup));
  app->init(std::move(handler));
  return std::shared_ptr<App>(app);
}

int run_application(const std::shared_ptr<App>& app) {
  auto* gtk_app = dynamic_cast<GtkApp*>(app.get());
  if (gtk_app == nullptr) return EXIT_FAILURE;
  return gtk_app->run();
}

}  // namespace orvel::framework
