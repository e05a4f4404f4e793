/*
 * Starts children with posix_spawn and collects each exit status by pid. SpawnSetup prepares the
 * attributes and file actions for both ways of starting. run_and_wait puts the child in its own
 * process group, waits until a deadline and kills the group when time runs out; start_detached
 * keeps the child in the shell's group and leaves the reaping to a GLib child watch. Waiting only
 * detects the end, so the pid stays reserved until reap collects it.
 */
#include "src/main/child_process.h"

#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

extern char** environ;

namespace orvel::shell {
namespace {

using Clock = std::chrono::steady_clock;

// Owns the attribute and file-action objects of one spawn.
class SpawnSetup {
 public:
  SpawnSetup(ChildOutput output, bool own_group) {
    posix_spawnattr_init(&attr_);
    posix_spawn_file_actions_init(&actions_);
    // The child starts with no blocked signals and default dispositions, whatever the shell's
    // threads have set up for themselves.
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr_, &none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attr_, &all);
    if (own_group) {
      flags |= POSIX_SPAWN_SETPGROUP;
      // Group 0 makes the child the leader of a new group whose id is its own pid; the kill of
      // -pid in run_and_wait depends on that.
      posix_spawnattr_setpgroup(&attr_, 0);
    }
    posix_spawnattr_setflags(&attr_, flags);
    if (output == ChildOutput::Discard) {
      posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&actions_, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    // Descriptors of the shell that lack close-on-exec stay with the shell.
    posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  // A copy would destroy the same attribute and file-action objects a second time.
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // 0 with the child's pid, or the error number of the failed start.
  int spawn(const std::vector<std::string>& argv, const ChildOptions& options, pid_t* pid) {
    if (argv.empty()) return EINVAL;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // The pointers borrow the strings of argv, which outlive the call; the null pointer added
    // below ends the list.
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const char* program = options.program.empty() ? args[0] : options.program.c_str();
    return options.lookup == ChildLookup::SearchPath
               ? posix_spawnp(pid, program, &actions_, &attr_, args.data(), environ)
               : posix_spawn(pid, program, &actions_, &attr_, args.data(), environ);
  }

 private:
  posix_spawnattr_t attr_;
  posix_spawn_file_actions_t actions_;
};

ChildOutcome outcome_of(int status) {
  if (WIFEXITED(status)) return {ChildOutcome::Kind::Exited, WEXITSTATUS(status)};
  return {ChildOutcome::Kind::Signalled, WIFSIGNALED(status) ? WTERMSIG(status) : 0};
}

// Waits for the child to end until `deadline`. True when it has ended (it is not reaped yet).
bool wait_for_end(pid_t pid, Clock::time_point deadline) {
  // A pidfd becomes readable when its process ends, so poll can sleep on this one child with a
  // timeout and without touching its exit status.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    bool ended = false;
    for (;;) {
      // Computed anew in each round, so a wait interrupted by a signal resumes with only the time
      // that remains. Once the deadline has passed the timeout is 0, and poll still looks once and
      // notices a child that has ended.
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd fd{pidfd, POLLIN, 0};
      const int ready = ::poll(&fd, 1, left > 0 ? static_cast<int>(left) : 0);
      if (ready > 0) {
        ended = true;
        break;
      }
      if (ready == 0 || errno != EINTR) break;
    }
    ::close(pidfd);
    return ended;
  }
  // Kernels without pidfd_open: look every few milliseconds.
  for (;;) {
    siginfo_t info{};
    // WNOWAIT leaves the exit status in place for reap. With WNOHANG the call also returns 0 while
    // the child is running, and then si_pid stays 0, so the pid has to be compared too.
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid) {
      return true;
    }
    if (Clock::now() >= deadline) return false;
    const timespec pause{0, 2'000'000};
    ::nanosleep(&pause, nullptr);
  }
}

int reap(pid_t pid) {
  int status = 0;
  // Repeated on EINTR, since giving up there would leave a zombie and lose the status.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// GLib has already reaped the child when it calls this, so no waitpid belongs here.
void reap_when_ended(GPid pid, gint /*status*/, gpointer /*data*/) { g_spawn_close_pid(pid); }

}  // namespace

ChildOutcome run_and_wait(const std::vector<std::string>& argv, const ChildOptions& options,
                          std::chrono::milliseconds limit) {
  // Taken before the start, so the time spent spawning counts towards the limit.
  const auto deadline = Clock::now() + limit;
  SpawnSetup setup(options.output, /*own_group=*/true);
  pid_t pid = 0;
  if (int err = setup.spawn(argv, options, &pid); err != 0) {
    return {ChildOutcome::Kind::NotStarted, err};
  }
  if (wait_for_end(pid, deadline)) return outcome_of(reap(pid));
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
  // No deadline is needed because SIGKILL cannot be caught or ignored. A child that ended by
  // itself just after the last look is collected here as well and still reported as TimedOut.
  reap(pid);
  return {ChildOutcome::Kind::TimedOut, 0};
}

Expected<pid_t, SpawnFailure> start_detached(const std::vector<std::string>& argv,
                                             const ChildOptions& options) {
  SpawnSetup setup(options.output, /*own_group=*/false);
  pid_t pid = 0;
  if (int err = setup.spawn(argv, options, &pid); err != 0) return SpawnFailure{err};
  // The watch is added only after a successful start, when pid names a real child.
  g_child_watch_add(pid, reap_when_ended, nullptr);
  return pid;
}

}  // namespace orvel::shell
