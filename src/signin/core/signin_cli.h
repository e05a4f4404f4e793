// The command-line sign-in actions "--orvel-signin-state" and "--orvel-signout": answered before
// anything else of the start-up, whether shared sign-in is switched on or off, with one line and
// an exit code. No "[orvel-signin]" line is written by either. Main thread, before the application
// or any other thread exists.
#pragma once

#include <string>
#include <vector>

#include "src/signin/core/signin_calls.h"

namespace orvel::shell {

enum class CliAction { None, State, Signout };

// Every element, the program name included, is compared whole and case-sensitively; the state
// flag wins when both are present.
CliAction cli_action_for(const std::vector<std::string>& args);

struct CliOutcome {
  bool to_stderr = false;
  std::string line;  // without the newline
  int exit_code = 0;
};

// "shared sign-in: signed in" or "signed out" (no record, an invalid one, or a store error), 0.
// Reads the record only: no lock, no marker, no request.
CliOutcome cli_signin_state(const SigninCalls& calls = library_calls());

// Sign-out everywhere: "shared sign-in: signed out (record removed|no record)" and 0, or
// "shared sign-in: sign-out failed (busy|no-vault)" on standard error and 2.
CliOutcome cli_signout(const SigninCalls& calls = library_calls());

// Returns when the arguments hold neither flag; otherwise runs the action, prints its line and
// ends the process with its exit code.
void run_signin_flags(const std::vector<std::string>& args);

}  // namespace orvel::shell
