// Child processes of the shell's commands, started by program name through the search path,
// without a shell. Main thread (the detached form hands reaping to the main loop).
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "base/result.h"

namespace orvel::shell {

enum class ChildOutput { Inherit, Discard };  // standard output and standard error

struct ChildOutcome {
  enum class Kind { Exited, Signalled, TimedOut, NotStarted };
  Kind kind;
  int code = 0;       // the exit status (Exited) or the signal (Signalled)
  std::string error;  // the operating system's text (NotStarted)

  bool succeeded() const { return kind == Kind::Exited && code == 0; }
};

// Starts argv[0] with the remaining arguments and waits at most `limit` for it to end. A child
// still running then is killed with its process group (it runs in a group of its own, so that a
// wrapper script and what it started go too) and reaped; the answer is TimedOut. Never leaves a
// zombie behind.
ChildOutcome run_and_wait(const std::vector<std::string>& argv, ChildOutput output,
                          std::chrono::milliseconds limit);

// Starts argv[0] with the remaining arguments and does not wait for it; the main loop reaps it
// when it ends. The error is the operating system's text when it cannot be started.
Result<void> start_detached(const std::vector<std::string>& argv, ChildOutput output);

}  // namespace orvel::shell
