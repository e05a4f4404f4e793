// Cost of the panel page script on a page load: one window and webview load the same panel page
// again and again, alternately with the main-window form of the script in its user-content
// manager and without it, and the time from the load call to load-finished is compared. Needs a
// display: `cmake --build <dir> --target bench_panel_script` runs it in the end-to-end sandbox.
//
//   bench_panel_script [LOADS [ROWS]]   (loads of each kind, default 300; rows the page's own
//                                        script builds, default 200)
// ORVEL_BENCH_SCRIPT=FILE measures the text of FILE in place of the built-in script.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "src/main/core/start_url.h"
#include "src/main/panel_script.h"

namespace {

using Clock = std::chrono::steady_clock;

// A panel-like page: some markup and a script of its own that builds `rows` rows at load.
std::string panel_page(int rows) {
  return "<!doctype html><html><head><meta charset='utf-8'><title>panel</title></head><body>"
         "<div id='root'></div><script>"
         "const root = document.getElementById('root');"
         "for (let i = 0; i < " +
         std::to_string(rows) +
         "; i++) { const d = document.createElement('div');"
         "d.textContent = 'row ' + i; root.appendChild(d); }"
         "</script></body></html>";
}

struct Bench {
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  WebKitUserScript* script = nullptr;
  WebKitUserScript* empty_script = nullptr;
  GMainLoop* loop = nullptr;
  std::string page;
  Clock::time_point started;
  double last_ms = 0;
};

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* bench = static_cast<Bench*>(data);
  if (event != WEBKIT_LOAD_FINISHED) return;
  bench->last_ms = std::chrono::duration<double, std::milli>(Clock::now() - bench->started).count();
  g_main_loop_quit(bench->loop);
}

enum class Kind { Without, Empty, Panel };

double load_once(Bench& bench, Kind kind) {
  webkit_user_content_manager_remove_all_scripts(bench.content);
  if (kind == Kind::Panel) webkit_user_content_manager_add_script(bench.content, bench.script);
  if (kind == Kind::Empty)
    webkit_user_content_manager_add_script(bench.content, bench.empty_script);
  bench.started = Clock::now();
  webkit_web_view_load_html(bench.view, bench.page.c_str(),
                            orvel::shell::DEFAULT_START_URL.c_str());
  g_main_loop_run(bench.loop);
  return bench.last_ms;
}

struct Figures {
  double median;
  double mean;
};

Figures figures(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  double sum = 0;
  for (double s : samples) sum += s;
  return {samples[samples.size() / 2], sum / static_cast<double>(samples.size())};
}

}  // namespace

int main(int argc, char** argv) {
  const int loads = argc > 1 ? std::atoi(argv[1]) : 300;
  const int rows = argc > 2 ? std::atoi(argv[2]) : 200;
  gtk_init(&argc, &argv);
  Bench bench;
  bench.page = panel_page(rows);
  bench.content = webkit_user_content_manager_new();
  bench.view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(bench.content));
  std::string text = orvel::shell::panel_init_script(orvel::shell::DEFAULT_START_URL, "fa");
  // A variant of the script text to compare (for trying out changes to it), from a file.
  if (const char* variant = std::getenv("ORVEL_BENCH_SCRIPT")) {
    std::ifstream in(variant);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bench.script =
      webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  bench.empty_script =
      webkit_user_script_new(";", WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  bench.loop = g_main_loop_new(nullptr, FALSE);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(bench.view));
  gtk_widget_show_all(window);
  g_signal_connect(bench.view, "load-changed", G_CALLBACK(on_load_changed), &bench);

  // Warm up every kind, then rotate the order so that drift of the machine hits all alike.
  const Kind kinds[] = {Kind::Without, Kind::Empty, Kind::Panel};
  for (int i = 0; i < 30; ++i) load_once(bench, kinds[i % 3]);
  std::vector<double> samples[3];
  for (int i = 0; i < loads; ++i) {
    for (int k = 0; k < 3; ++k) {
      const int kind = (i + k) % 3;
      samples[kind].push_back(load_once(bench, kinds[kind]));
    }
  }
  const Figures without = figures(samples[0]);
  const Figures empty = figures(samples[1]);
  const Figures with = figures(samples[2]);
  std::printf("panel page load (%d rows), %d loads each (ms from load call to load-finished)\n",
              rows, loads);
  std::printf("  without any script (baseline):  median %.3f  mean %.3f\n", without.median,
              without.mean);
  std::printf("  with an empty script:           median %.3f  mean %.3f  (ratio %.4f / %.4f)\n",
              empty.median, empty.mean, empty.median / without.median, empty.mean / without.mean);
  std::printf("  with the panel script:          median %.3f  mean %.3f  (ratio %.4f / %.4f)\n",
              with.median, with.mean, with.median / without.median, with.mean / without.mean);
  std::printf("  panel script against the empty one: median %.4f  (script %zu bytes)\n",
              with.median / empty.median, text.size());
  webkit_user_script_unref(bench.empty_script);
  webkit_user_script_unref(bench.script);
  g_main_loop_unref(bench.loop);
  return 0;
}
