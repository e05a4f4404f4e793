/*
 * Answers the two sign-in flags and ends the process, or returns so that start-up goes on. The
 * actions only build a CliOutcome from what the call table reports; printing and exiting are left
 * to run_signin_flags, so an action can be run with a substitute table and its outcome examined.
 */
#include "src/signin/core/signin_cli.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "shared-signin/src/signin_dir.h"
#include "src/signin/core/outcome_word.h"

namespace orvel::shell {
namespace {

constexpr char kStateFlag[] = "--orvel-signin-state";
constexpr char kSignoutFlag[] = "--orvel-signout";
constexpr char kLinePrefix[] = "shared sign-in: ";

bool has(const std::vector<std::string>& args, const char* flag) {
  return std::find(args.begin(), args.end(), flag) != args.end();
}

}  // namespace

CliAction cli_action_for(const std::vector<std::string>& args) {
  if (has(args, kStateFlag)) return CliAction::State;
  if (has(args, kSignoutFlag)) return CliAction::Signout;
  return CliAction::None;
}

CliOutcome cli_signin_state(const SigninCalls& calls) {
  signin::SharedSignin context = signin::SharedSignin::create(signin::signin_dir());
  auto record = calls.read_record(context);
  // ok() is tested first, so value() is never asked of a failed read; an empty optional counts as
  // signed out.
  const bool signed_in = record.ok() && record.value().has_value();
  return {false, std::string(kLinePrefix) + (signed_in ? "signed in" : "signed out"), 0};
}

CliOutcome cli_signout(const SigninCalls& calls) {
  signin::SharedSignin context = signin::SharedSignin::create(signin::signin_dir());
  signin::SigninResult<bool> forgotten = calls.forget_everywhere(context);
  // The bool tells whether there was a record to remove, not whether sign-out worked: false is
  // still a success with exit code 0. A Busy error passes through job_word_of and ends as
  // "sign-out failed (busy)" with exit code 2.
  if (!forgotten) {
    return {true,
            std::string(kLinePrefix) + "sign-out failed (" +
                std::string(outcome_word_text(job_word_of(forgotten.error()))) + ")",
            2};
  }
  return {false,
          std::string(kLinePrefix) + "signed out (" +
              (forgotten.value() ? "record removed" : "no record") + ")",
          0};
}

void run_signin_flags(const std::vector<std::string>& args) {
  CliOutcome outcome;
  switch (cli_action_for(args)) {
    case CliAction::None:
      // The one path on which the caller gets control back.
      return;
    case CliAction::State:
      outcome = cli_signin_state();
      break;
    case CliAction::Signout:
      outcome = cli_signout();
      break;
  }
  // The context, with its HTTP client, is gone by now.
  std::string line = outcome.line + "\n";
  FILE* stream = outcome.to_stderr ? stderr : stdout;
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fflush(stream);
  // std::exit does not run the destructors of local objects, so whatever needs one must live
  // inside the action, as the context does.
  std::exit(outcome.exit_code);
}

}  // namespace orvel::shell
