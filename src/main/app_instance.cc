#include "src/main/app_instance.h"

#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvel::shell {

Result<std::string> current_exe() {
  std::string path(256, '\0');
  for (;;) {
    ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length < 0) {
      return make_error(std::string("cannot find the running program: ") + std::strerror(errno));
    }
    if (static_cast<std::size_t>(length) < path.size()) {
      path.resize(static_cast<std::size_t>(length));
      return path;
    }
    // readlink cuts a path that does not fit without saying so.
    path.resize(path.size() * 2);
  }
}

Result<pid_t> spawn_detached(const std::string& path, const std::vector<std::string>& argv) {
  // With G_SPAWN_FILE_AND_ARGV_ZERO the program to run comes first, then the child's argv.
  std::vector<char*> args;
  args.reserve(argv.size() + 2);
  args.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  GPid pid = 0;
  GError* error = nullptr;
  // No environment and no working directory given: the child inherits both. GLib closes every
  // descriptor above standard error in the child, so nothing of the shell's leaks into it.
  gboolean started = g_spawn_async(
      nullptr, args.data(), nullptr,
      static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_CHILD_INHERITS_STDIN |
                               G_SPAWN_FILE_AND_ARGV_ZERO),
      nullptr, nullptr, &pid, &error);
  if (!started) {
    std::string text = error != nullptr ? error->message : "the process could not be started";
    g_clear_error(&error);
    return make_error(std::move(text));
  }
  g_child_watch_add(
      pid, [](GPid child, gint, gpointer) { g_spawn_close_pid(child); }, nullptr);
  return static_cast<pid_t>(pid);
}

}  // namespace orvel::shell
