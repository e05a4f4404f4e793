// The shell's one command handler: matches the name against the command table, reads the
// arguments, and runs the body inline (synchronous commands, main thread) or as a detached task on
// the async runtime (asynchronous commands). Every call it takes is answered exactly once.
#pragma once

#include <string_view>

#include "framework/ipc/page_command.h"

namespace orvel::shell {

// True when the name is one of the shell's commands (the call has been or will be answered);
// false leaves the command to the framework's "Command {} not found". Main thread.
bool dispatch_command(framework::PageCommand& command);

// The names the table holds, wired or not (for tests and the README).
bool is_shell_command(std::string_view name);

}  // namespace orvel::shell
