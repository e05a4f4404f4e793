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

#include "bench/webkit_page.h"
#include "framework/acl/access_check.h"
#include "framework/gtk/ipc.h"
#include "framework/gtk/window.h"

namespace {

using namespace orvel;
using namespace orvel::framework;
using namespace orvel::bench;

gboolean bare_reply(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer) {
  gchar* text = jsc_value_to_string(value);
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), text);
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  g_free(text);
  return TRUE;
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

}  // namespace

int main(int argc, char** argv) {
  if (!start_display(&argc, &argv, "bench_ipc")) return 1;

  AppContext context;
  if (!use_shell_access_list(context)) return 1;
  ipc::Carrier carrier(context, [](PageCommand& command) {
    if (command.name != "tts_available") return false;
    command.answer.resolve(std::get<nlohmann::json>(command.payload));
    return true;
  });
  CarrierPage shell_page = carrier_page(carrier, std::weak_ptr<App>());
  WebKitWebView* shell_view = shell_page.view;
  WebKitWebView* bare_view = bare_page(G_CALLBACK(bare_reply));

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
