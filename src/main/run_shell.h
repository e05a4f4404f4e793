// The program's entry: the sign-in flags, the WebKit environment defaults, the start address and
// the title, then the application and its main loop. Main thread; never returns.
#pragma once

#include <string>
#include <vector>

namespace orvel::shell {

[[noreturn]] void run_shell(int argc, char** argv);

// Sets each WebKit default to "1" when it is absent; present values (empty included) stay.
void apply_webkit_defaults();

}  // namespace orvel::shell
