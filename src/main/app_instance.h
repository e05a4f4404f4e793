// Starting programs that the shell does not wait for, without leaving zombies behind.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "base/result.h"

namespace orvel::shell {

// The path of the running program (/proc/self/exe), or the operating system's error text.
Result<std::string> current_exe();

// Starts `path` with `argv` (argv[0] first). The child inherits the environment, the working
// directory and standard input, output and error; no other descriptor. Nobody waits for it: a
// child watch on the default main context collects its exit status for this pid alone, so the
// exit statuses of other children of the process are left to whoever started them. Gives the
// child's pid, or the system's text of the failed start ("… (os error N)"). Any thread; reaping
// needs the default main context to run.
Result<pid_t> spawn_detached(const std::string& path, const std::vector<std::string>& argv);

}  // namespace orvel::shell
