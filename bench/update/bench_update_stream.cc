// Prints, for the same chunks in the same run, the rate at which a page streams a 64 MiB
// installer to the shell in 1 MiB chunks (base64 text of 1 MiB of bytes) through
// `__SHELL__.core.invoke('orvel_update_chunk', {data})` (the whole way: page API, bridge, access
// list, dispatcher, decode, append to the file, progress event to the page) and through a bare
// WebKitGTK script message with reply carrying the same JSON text, and their ratio.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/webkit_page.h"
#include "framework/gtk/app.h"
#include "framework/gtk/ipc.h"
#include "framework/gtk/window.h"
#include "src/main/dispatcher.h"
#include "src/main/update_slot.h"

namespace {

using namespace orvel;
using namespace orvel::framework;
using namespace orvel::bench;

// The bare receiver takes the chunk's text out of the message, as any native receiver must, and
// answers with its length.
gboolean bare_reply(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer) {
  gchar* text = jsc_value_to_string(value);
  JSCValue* answer =
      jsc_value_new_number(jsc_value_get_context(value), static_cast<double>(std::strlen(text)));
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  g_free(text);
  return TRUE;
}

// What the update commands ask of the application: the slot, and events through the carrier.
class StreamApp : public App {
 public:
  explicit StreamApp(ipc::Carrier* carrier) : carrier_(carrier) {}
  const AppContext& context() const override { return context_; }
  Result<WindowHandle> build_window(WindowBuilder) override { return Error{"none"}; }
  WindowHandle get_window(const std::string&) override { return nullptr; }
  std::vector<WindowHandle> windows() override { return {}; }
  Result<void> emit(const std::string& event, nlohmann::json payload) override {
    return carrier_->emit(event, payload);
  }
  Result<void> emit_json_text(const std::string& event, const std::string& payload) override {
    return carrier_->emit_json_text(event, payload);
  }
  void exit(int) override {}

 private:
  AppContext context_;
  ipc::Carrier* carrier_;
};

// Four distinct 1 MiB chunks, cycled 64 times; `send` is an expression of `data` that returns a
// promise. Gives the milliseconds from the first chunk to the last answer.
std::string stream(const std::string& before, const std::string& send) {
  return "const chunks = [];"
         "for (let c = 0; c < 4; c++) {"
         "  const bytes = new Uint8Array(1 << 20);"
         "  for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 31 + c * 7 + (i >> 9)) & 255;"
         "  let binary = '';"
         "  for (let i = 0; i < bytes.length; i += 8192)"
         "    binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));"
         "  chunks.push(btoa(binary));"
         "}" +
         before +
         "const s = performance.now();"
         "for (let n = 0; n < 64; n++) { const data = chunks[n % 4]; await (" +
         send +
         "); }"
         "return performance.now() - s;";
}

}  // namespace

int main(int argc, char** argv) {
  if (!start_display(&argc, &argv, "bench_update_stream")) return 1;
  char dir_template[] = "/tmp/orvel-bench-stream-XXXXXX";
  if (!mkdtemp(dir_template)) return 1;
  setenv("TMPDIR", dir_template, 1);

  AppContext context;
  if (!use_shell_access_list(context)) return 1;
  ipc::Carrier carrier(context, shell::dispatch_command);
  auto app = std::make_shared<StreamApp>(&carrier);
  app->manage(std::make_shared<shell::UpdateSlot>());
  CarrierPage shell_page = carrier_page(carrier, app);
  WebKitWebView* shell_view = shell_page.view;
  WebKitWebView* bare_view = bare_page(G_CALLBACK(bare_reply));

  // The page listens to the progress events, as the panel does, and begins a new download for
  // every run.
  const std::string begin =
      "if (!window.listening) { window.listening = true;"
      "  await __SHELL__.event.listen('orvel://update-progress', () => {}); }"
      "await __SHELL__.core.invoke('orvel_update_begin',"
      "                            {filename: 'bench.AppImage', total: 64 * 1024 * 1024});";
  const std::string invoke = "__SHELL__.core.invoke('orvel_update_chunk', {data})";
  const std::string bare = "window.webkit.messageHandlers.bare.postMessage(JSON.stringify({data}))";

  std::vector<double> shell_ms, bare_ms;
  run_js(shell_view, stream(begin, invoke));  // warm-up
  run_js(bare_view, stream("", bare));
  for (int round = 0; round < 5; ++round) {
    shell_ms.push_back(run_js(shell_view, stream(begin, invoke)));
    bare_ms.push_back(run_js(bare_view, stream("", bare)));
  }
  double a = median(shell_ms), b = median(bare_ms);
  std::printf(
      "64 MiB in 1 MiB chunks (median of 5): invoke %.0f ms (%.0f MB/s), bare script "
      "message %.0f ms (%.0f MB/s), rate ratio %.2f\n",
      a, 64 * 1.048576 / (a / 1e3), b, 64 * 1.048576 / (b / 1e3), b / a);
  std::filesystem::remove_all(dir_template);
  return 0;
}
