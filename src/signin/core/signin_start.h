// The sign-in start: at launch, hand the panel a shared sign-in that another desktop app of the
// platform (or an earlier run) left in the credential store. Runs once, on the main thread, inside
// the setup hook, before the main window exists; it holds that thread for the lock wait, the store
// read and write and two platform requests.
#pragma once

#include <string>
#include <string_view>

#include "base/expected.h"
#include "shared-signin/src/shared_signin.h"
#include "src/signin/core/outcome_word.h"
#include "src/signin/core/signin_calls.h"

namespace orvel::shell {

// The main window's first address: the session address that hands a shared sign-in to the panel,
// or a copy of `start_url`. Never fails; writes exactly one log line: "start: off",
// "start: shared session → ticket hand-off" or "start: own sign-in (<word>)". With the switch on
// it first stores the sign-out marker found now into LAST_SIGNOUT_SEEN, whatever follows, so that a
// sign-out made before this start never triggers this process's watch.
std::string signin_start(const std::string& start_url, const SigninCalls& calls = library_calls());

// The locked part of the start. Under the device lock (held across both platform requests and
// every store access, released on every path): read the record, refresh the session, store the
// rotated record, ask for a ticket, and give the session address that continues to the path of
// `start_url`. The record is deleted only when the platform answers 401 or 403; on any other
// failure it stays as it was (rotated, once the rotation was stored).
Expected<std::string, StartOutcome> shared_hand_off(signin::SharedSignin& context,
                                                    std::string_view start_url,
                                                    const SigninCalls& calls = library_calls());

}  // namespace orvel::shell
