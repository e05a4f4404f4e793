// Prints, for the same message in the same run:
//   - the median round trip of one `__SHELL__.core.invoke` call (calls one after another) and of a
//     bare script message with reply in the page's own world, and their ratio;
//   - the time of a burst of 10,000 calls issued at once, both ways, and their ratio;
//   - the cost of one access check against the shell's access list, in ns.
// The invoke goes the whole way: page API, bridge, invoke key, access list, command handler, one-
// shot answer and back. Both pages are served by the same custom scheme.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "config/access_list.h"
#include "config/permission_catalogue.h"
#include "framework/acl/access_check.h"
#include "framework/gtk/ipc.h"
#include "framework/gtk/main_loop.h"
#include "framework/gtk/schemes.h"
#include "framework/gtk/window.h"

namespace {

using namespace orvel;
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

void serve(WebKitURISchemeRequest* request, gpointer) {
  static const char kPage[] = "<!doctype html><body>bench</body>";
  GInputStream* stream = g_memory_input_stream_new_from_data(kPage, sizeof(kPage) - 1, nullptr);
  webkit_uri_scheme_request_finish(request, stream, sizeof(kPage) - 1, "text/html");
  g_object_unref(stream);
}

gboolean bare_reply(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer) {
  gchar* text = jsc_value_to_string(value);
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), text);
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  g_free(text);
  return TRUE;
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

WebKitWebView* make_view(WebKitUserContentManager* manager) {
  return WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, nullptr));
}

void show_and_load(WebKitWebView* view) {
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
double run_js(WebKitWebView* view, const std::string& body, const char* world = nullptr) {
  struct Out {
    bool done = false;
    double value = -1;
  } out;
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, world, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* o = static_cast<Out*>(data);
        GError* error = nullptr;
        JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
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

// `send` is an expression of `msg` that returns a promise of the reply. The page's clock is
// coarse (about 1 ms), so one-by-one calls are timed as a run of `n` and divided.
std::string one_by_one(const std::string& send, int n) {
  return "const msg = {text: 'round trip', n: 42}; const s = performance.now();"
         "for (let i = 0; i < " + std::to_string(n) + "; i++) await (" + send + ");"
         "return (performance.now() - s) / " + std::to_string(n) + ";";
}
std::string burst(const std::string& send, int n) {
  return "const msg = {text: 'round trip', n: 42}; const s = performance.now(); const p = [];"
         "for (let i = 0; i < " + std::to_string(n) + "; i++) p.push(" + send + ");"
         "await Promise.all(p); return performance.now() - s;";
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "bench_ipc needs a display (run it under xvfb-run)\n");
    return 1;
  }
  main_loop::set_main_thread();
  webkit_web_context_register_uri_scheme(webkit_web_context_get_default(), kAppScheme, serve,
                                         nullptr, nullptr);

  AppContext context;
  context.page_api_scripts = {kFrameworkPageApi};
  auto list = config::build_access_list(config::build_permission_manifests());
  if (!list) {
    std::fprintf(stderr, "%s\n", list.error().c_str());
    return 1;
  }
  context.access_list = std::move(*list);
  ipc::Carrier carrier(context, [](PageCommand& command) {
    if (command.name != "tts_available") return false;
    command.answer.resolve(std::get<nlohmann::json>(command.payload));
    return true;
  });

  // The carrier sees the view before its first load, as the application does it.
  WebKitUserContentManager* shell_manager = webkit_user_content_manager_new();
  WebKitWebView* shell_view = make_view(shell_manager);
  auto window = std::make_shared<BenchWindow>("main", shell_view);
  carrier.attach(shell_view, shell_manager, window, std::weak_ptr<App>());
  show_and_load(shell_view);

  WebKitUserContentManager* bare_manager = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(bare_manager, "bare", nullptr);
  g_signal_connect(bare_manager, "script-message-with-reply-received::bare", G_CALLBACK(bare_reply),
                   nullptr);
  WebKitWebView* bare_view = make_view(bare_manager);
  show_and_load(bare_view);

  const std::string invoke = "__SHELL__.core.invoke('tts_available', msg)";
  const std::string bare = "window.webkit.messageHandlers.bare.postMessage(JSON.stringify(msg))";

  // Warm up both paths, then alternate rounds so that drift hits both alike.
  run_js(shell_view, one_by_one(invoke, 300));
  run_js(bare_view, one_by_one(bare, 300));
  std::vector<double> rt_invoke, rt_bare, burst_invoke, burst_bare;
  for (int round = 0; round < 5; ++round) {
    rt_invoke.push_back(run_js(shell_view, one_by_one(invoke, 1000)));
    rt_bare.push_back(run_js(bare_view, one_by_one(bare, 1000)));
    burst_invoke.push_back(run_js(shell_view, burst(invoke, 10000)));
    burst_bare.push_back(run_js(bare_view, burst(bare, 10000)));
  }
  double a = median(rt_invoke), b = median(rt_bare), c = median(burst_invoke), d = median(burst_bare);
  std::printf("round trip, one by one (median of 5 runs of 1000): invoke %.4f ms, bare %.4f ms, ratio %.2f\n",
              a, b, a / b);
  std::printf("burst of 10,000: invoke %.1f ms, bare %.1f ms, ratio %.2f\n", c, d, c / d);

  // For reference: a message posted straight from the bridge's world, which the carrier drops at
  // once (it is no envelope, so WebKit answers it with undefined). The floor of this carrier design.
  const std::string floor = "window.webkit.messageHandlers.__orvel_ipc.postMessage('x')";
  std::vector<double> rt_floor;
  for (int round = 0; round < 5; ++round) {
    rt_floor.push_back(run_js(shell_view, one_by_one(floor, 1000), "orvel-ipc"));
  }
  std::printf("reference: bridge-world round trip %.4f ms (%.2f of bare)\n", median(rt_floor),
              median(rt_floor) / b);

  // The access check alone, for the calls that the shell's pages make.
  struct Probe {
    const char* what;
    const char* command;
    acl::CallerContext caller;
  } probes[] = {
      {"remote, platform origin, admitted", "orvel_window_ctl",
       acl::RemoteCaller{"https://app.orvel.test"}},
      {"remote, foreign origin, refused", "orvel_window_ctl", acl::RemoteCaller{"https://evil.example"}},
      {"local, admitted", "plugin:app|version", acl::LocalCaller{}},
  };
  for (const Probe& p : probes) {
    constexpr int kIterations = 200000;
    std::size_t sink = 0;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kIterations; ++i) {
      auto entries = acl::check_command_access(context.access_list, p.command, "main", "main", p.caller);
      sink += entries ? entries->size() : 0;
    }
    double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
                kIterations;
    std::printf("access check (%s): %.0f ns (%zu entries)\n", p.what, ns, sink / kIterations);
  }
  return 0;
}
