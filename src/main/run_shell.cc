#include "src/main/run_shell.h"

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/app_context.h"
#include "framework/gtk/app.h"
#include "orvel/settings.h"
#include "src/main/core/locale_title.h"
#include "src/main/core/start_url.h"
#include "src/main/dispatcher.h"
#include "src/main/setup.h"
#include "src/signin/core/signin_cli.h"

namespace orvel::shell {

void apply_webkit_defaults() {
  for (const char* name : {"WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_DISABLE_COMPOSITING_MODE"}) {
    if (std::getenv(name) == nullptr) setenv(name, "1", 0);
  }
}

void run_shell(int argc, char** argv) {
  // 1. The arguments as texts; they need not be valid UTF-8.
  std::vector<std::string> args(argv, argv + argc);

  // 2. The sign-in flags, wherever they stand; the state action wins. An action ends the process.
  run_signin_flags(args);

  // 3. Before any other thread or any GTK code exists. GTK takes the window's WM_CLASS from the
  // program name, and docks match the window to the desktop entry by it, so the name is the
  // executable's and the entry's, not the framework's default.
  apply_webkit_defaults();
  g_set_prgname(settings::kProgramName);

  // 4. The start address lives for the whole process.
  static const std::string start_url = resolve_start_url(args);

  // 5. The title.
  ShellStart start{localized_app_title(), &start_url};

  // 6. The application.
  Result<std::shared_ptr<framework::App>> app = framework::build_application(
      config::build_app_context(config::EMBEDDED_ASSETS), dispatch_command,
      [start = std::move(start)](framework::App& application) mutable {
        return setup_shell(application, std::move(start));
      });
  if (!app) {
    std::fprintf(stderr, "error while running orvel desktop shell: %s\n", app.error().c_str());
    std::exit(1);
  }

  // 7. The main loop owns the main thread until the process ends.
  std::exit(framework::run_application(*app));
}

}  // namespace orvel::shell
