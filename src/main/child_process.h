// Child processes of the shell's commands, started without a shell. Every child starts with the
// shell's environment, working directory and standard input, no blocked signal and default signal
// dispositions, and none of the shell's descriptors above standard error. Nothing here ever waits
// for "any child": each child is reaped by its own pid, so the exit statuses of other children of
// the process stay with whoever started them.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/expected.h"

namespace orvel::shell {

// Where the child's standard output and standard error go.
enum class ChildOutput { Inherit, Discard };

// How the program to run is found: a name looked up in PATH (a name with a slash is taken as a
// path, as the shell would), or exactly the path given.
enum class ChildLookup { SearchPath, ExactPath };

struct ChildOptions {
  ChildLookup lookup = ChildLookup::SearchPath;
  ChildOutput output = ChildOutput::Inherit;
  // The program to run when it is not argv[0] (argv[0] is then only the name the child sees).
  std::string program;
};

struct ChildOutcome {
  enum class Kind { Exited, Signalled, TimedOut, NotStarted };
  Kind kind;
  // The exit status (Exited), the signal (Signalled) or the error number of the failed start
  // (NotStarted).
  int code = 0;

  bool succeeded() const { return kind == Kind::Exited && code == 0; }
};

// The error number (an errno value) of a child that could not be started.
struct SpawnFailure {
  int error_number;
};

// Starts argv (argv[0] first) and waits at most `limit` for it to end. A child still running then
// is killed with its process group (it runs in a group of its own, so that a wrapper script and
// what it started go too) and reaped; the answer is TimedOut. Never leaves a zombie behind. Any
// thread.
ChildOutcome run_and_wait(const std::vector<std::string>& argv, const ChildOptions& options,
                          std::chrono::milliseconds limit);

// Starts argv (argv[0] first) and does not wait for it: a child watch on the default main context
// reaps this pid alone when it ends. Gives the child's pid. Any thread; reaping needs the default
// main context to run.
Expected<pid_t, SpawnFailure> start_detached(const std::vector<std::string>& argv,
                                             const ChildOptions& options);

}  // namespace orvel::shell
