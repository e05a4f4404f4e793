// What the WebKit benchmarks share: a window double that the carrier accepts, a page served by
// the app scheme, views made and loaded on the default context, and a way to run an async script
// body in a page and get its numeric result. Main thread only.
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
