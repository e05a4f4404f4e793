// A bare GTK + WebKitGTK window: the baseline that the shell's start-up is measured against, and
// the program with which the end-to-end harness proves itself before the shell can open a window.
//
//   bare_webview [--maximized] [--size WxH] [--title TEXT] [--open-windows] URL
//
// It does what the shell's main window needs and nothing more: the same two WebKit environment
// defaults, one top-level window with one webview, the address loaded at once. It exits when its
// first window is closed. With --open-windows a page may call window.open(ADDRESS): the program
// then opens a second top-level window with a webview of its own (not a related view, so it is
// built the way the shell builds a further window) at 1280 x 800 and loads the address there.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

struct Options {
  bool maximized = false;
  bool open_windows = false;
  int width = 1280;
  int height = 800;
  std::string title = "bare";
  std::string url;
};

bool parse_options(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--maximized") == 0) {
      options.maximized = true;
    } else if (std::strcmp(arg, "--open-windows") == 0) {
      options.open_windows = true;
    } else if (std::strcmp(arg, "--size") == 0 && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%dx%d", &options.width, &options.height) != 2) return false;
    } else if (std::strcmp(arg, "--title") == 0 && i + 1 < argc) {
      options.title = argv[++i];
    } else if (arg[0] != '-' && options.url.empty()) {
      options.url = arg;
    } else {
      return false;
    }
  }
  return !options.url.empty();
}

// A page asked for a window: open an independent one on the requested address and tell WebKit
// that no related view was made (window.open then answers null to the page).
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  if (uri == nullptr || *uri == '\0') return nullptr;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare second");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
  gtk_widget_show_all(window);
  gtk_window_present(GTK_WINDOW(window));
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse_options(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: %s [--maximized] [--size WxH] [--title TEXT] [--open-windows] URL\n",
                 argv[0]);
    return 2;
  }
  // The shell sets these before GTK starts; the baseline must render the same way.
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);

  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), options.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), options.width, options.height);
  if (options.maximized) gtk_window_maximize(GTK_WINDOW(window));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  GtkWidget* view = webkit_web_view_new();
  if (options.open_windows) {
    webkit_settings_set_javascript_can_open_windows_automatically(
        webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)), TRUE);
    g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
  }
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), options.url.c_str());
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
