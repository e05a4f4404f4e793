// What the WebKit benchmarks share: a window double that the carrier accepts, a page served by
// the app scheme, views made and loaded on the default context (a page of the carrier with the
// shell's access list, and a bare page whose script messages go to one handler, the baseline),
// and a way to run an async script body in a page and get its numeric result. Main thread only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/access_list.h"
#include "config/permission_catalogue.h"
#include "framework/gtk/ipc.h"
#include "framework/gtk/main_loop.h"
#include "framework/gtk/schemes.h"
#include "framework/gtk/window.h"

namespace orvel::bench {

using namespace orvel::framework;

// Only what the carrier asks of a window: its label and its webview.
class BenchWindow : public Window {
 public:
  BenchWindow(std::string label, WebKitWebView* view) : label_(std::move(label)), view_(view) {}
  const std::string& label() const override { return label_; }
  Result<void> show() override { return {}; }
  Result<void> hide() override { return {}; }
  Result<void> set_focus() override { return {}; }
  Result<void> close() override { return {}; }
  Result<void> maximize() override { return {}; }
  Result<void> unmaximize() override { return {}; }
  Result<bool> is_maximized() override { return false; }
  Result<void> set_fullscreen(bool) override { return {}; }
  Result<bool> is_fullscreen() override { return false; }
  Result<void> set_decorations(bool) override { return {}; }
  Result<void> set_size(Size) override { return {}; }
  Result<Size> inner_size() override { return Size{}; }
  Result<void> center() override { return {}; }
  Result<std::string> title() override { return std::string(); }
  Result<std::string> url() override { return std::string(webkit_web_view_get_uri(view_)); }
  Result<void> navigate(const std::string&) override { return {}; }
  void clear_all_browsing_data(std::function<void(Result<void>)> done) override { done({}); }
  Result<void> with_webview(std::function<void(WebKitWebView*)> fn) override {
    fn(view_);
    return {};
  }
  Result<void> on_window_event(WindowEventListener) override { return {}; }

 private:
  std::string label_;
  WebKitWebView* view_;
};

inline void serve(WebKitURISchemeRequest* request, gpointer) {
  static const char kPage[] = "<!doctype html><body>bench</body>";
  GInputStream* stream = g_memory_input_stream_new_from_data(kPage, sizeof(kPage) - 1, nullptr);
  webkit_uri_scheme_request_finish(request, stream, sizeof(kPage) - 1, "text/html");
  g_object_unref(stream);
}

template <class F>
bool spin_until(F done, double seconds = 120) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, TRUE);
  }
  return true;
}

inline WebKitWebView* make_view(WebKitUserContentManager* manager) {
  return WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, nullptr));
}

inline void show_and_load(WebKitWebView* view) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  bool loaded = false;
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer done) {
                     if (e == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(done) = true;
                   }),
                   &loaded);
  webkit_web_view_load_uri(view, app_url("bench.html").c_str());
  spin_until([&] { return loaded; });
  g_signal_handlers_disconnect_matched(view, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, &loaded);
}

// Opens the display, makes this the main thread and serves the benchmark page by the app scheme.
// False, with a line on standard error naming `program`, when there is no display.
inline bool start_display(int* argc, char*** argv, const char* program) {
  if (!gtk_init_check(argc, argv)) {
    std::fprintf(stderr, "%s needs a display (run it under xvfb-run)\n", program);
    return false;
  }
  main_loop::set_main_thread();
  webkit_web_context_register_uri_scheme(webkit_web_context_get_default(), kAppScheme, serve,
                                         nullptr, nullptr);
  return true;
}

// The framework's page API and the shell's access list, as the application has them. False, with
// the error on standard error, when the access list cannot be built.
inline bool use_shell_access_list(AppContext& context) {
  context.page_api_scripts = {kFrameworkPageApi};
  auto list = config::build_access_list(config::build_permission_manifests());
  if (!list) {
    std::fprintf(stderr, "%s\n", list.error().c_str());
    return false;
  }
  context.access_list = std::move(*list);
  return true;
}

// A loaded page of the carrier in the window labelled "main". The carrier sees the view before
// its first load, as the application does it. The window must outlive the page's use.
struct CarrierPage {
  WebKitWebView* view;
  std::shared_ptr<BenchWindow> window;
};
inline CarrierPage carrier_page(ipc::Carrier& carrier, std::weak_ptr<App> app) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  WebKitWebView* view = make_view(manager);
  auto window = std::make_shared<BenchWindow>("main", view);
  carrier.attach(view, manager, window, std::move(app));
  show_and_load(view);
  return {view, window};
}

// A loaded page whose script messages with reply to "bare" go to `reply` alone: no page API, no
// access check, no dispatcher.
inline WebKitWebView* bare_page(GCallback reply) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "bare", nullptr);
  g_signal_connect(manager, "script-message-with-reply-received::bare", reply, nullptr);
  WebKitWebView* view = make_view(manager);
  show_and_load(view);
  return view;
}

// Runs an async function body in the page (or in the script world `world`) and gives its numeric
// result.
inline double run_js(WebKitWebView* view, const std::string& body, const char* world = nullptr) {
  struct Out {
    bool done = false;
    double value = -1;
  } out;
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, world, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* o = static_cast<Out*>(data);
        GError* error = nullptr;
        JSCValue* v =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (error) {
          std::fprintf(stderr, "script error: %s\n", error->message);
          g_error_free(error);
        } else {
          o->value = jsc_value_to_double(v);
          g_object_unref(v);
        }
        o->done = true;
      },
      &out);
  spin_until([&] { return out.done; });
  return out.value;
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace orvel::bench
