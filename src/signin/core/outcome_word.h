// The short failure words of shared sign-in and which failure of the library or the platform
// yields which. The words are what a page's promise is rejected with, what the start's log line
// carries and what the command-line sign-out prints. Pure; any thread.
#pragma once

#include <string_view>

#include "base/expected.h"
#include "shared-signin/src/net/platform_calls.h"
#include "shared-signin/src/signin_error.h"

namespace orvel::shell {

enum class OutcomeWord {
  Busy,         // the device lock was not obtained within its wait, or its directory/file failed
  Refused,      // the platform answered 401 or 403
  Offline,      // the start's refresh or ticket request failed otherwise
  NoVault,      // the credential store failed, or a record built from a reply failed validation
  NoRecord,     // the start found no valid record
  Unavailable,  // a command's platform call was not sent, timed out or got another non-2xx status
  BadReply,     // a command's platform call got a 2xx reply without the fields it needs
  BadToken,     // the access token is empty after trimming white space
  BadTicket,    // the ticket is empty after trimming white space
  Worker,       // the blocking job failed or was dropped before it gave a result
  No,           // the calling window is not the application's own page
};

std::string_view outcome_word_text(OutcomeWord word);

// Why the sign-in start did not hand off; a subset of the words above.
enum class StartOutcome { NoRecord, Refused, Offline, Busy, NoVault };

std::string_view start_outcome_word(StartOutcome outcome);

// The start's reading of a failed refresh or ticket request: 401/403 is a refusal, everything
// else means the platform could not be used.
StartOutcome start_outcome_of(signin::NetError error);
// The mint and share jobs' reading of a failed platform call.
OutcomeWord job_word_of(signin::NetError error);
OutcomeWord job_word_of(signin::SigninError error);

// What a sign-in job gives: a bool, or the word of its failure.
using JobResult = Expected<bool, OutcomeWord>;

}  // namespace orvel::shell
