/*
 * Finds the running program's own path and starts programs without waiting for them. Starting and
 * later reaping are left to start_detached; the code here fixes the lookup to an exact path and
 * turns error numbers into text.
 */
#include "src/main/app_instance.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "src/main/child_process.h"
#include "src/main/core/update_rules.h"

namespace orvel::shell {

Result<std::string> current_exe() {
  std::string path(256, '\0');
  for (;;) {
    ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length < 0) {
      return make_error(std::string("cannot find the running program: ") + std::strerror(errno));
    }
    // A result that fills the buffer may have been cut, so only a shorter one is accepted: 256
    // bytes in a buffer of 256 lead to another try with 512.
    if (static_cast<std::size_t>(length) < path.size()) {
      path.resize(static_cast<std::size_t>(length));
      return path;
    }
    // readlink cuts a path that does not fit without saying so.
    path.resize(path.size() * 2);
  }
}

Result<pid_t> spawn_detached(const std::string& path, const std::vector<std::string>& argv) {
  ChildOptions options;
  options.lookup = ChildLookup::ExactPath;
  options.program = path;
  Expected<pid_t, SpawnFailure> started = start_detached(argv, options);
  if (!started) return make_error(os_error_text(started.error().error_number));
  return *started;
}

}  // namespace orvel::shell
