// The five sign-in page commands. mint, share, forget and forget-here run on an async runtime
// worker thread (the dispatcher spawns them) and wait there for their job on the blocking pool;
// state runs on the main thread and reads the credential store there. A failure rejects the
// page's promise with one outcome word.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "framework/gtk/window.h"
#include "src/signin/core/signin_calls.h"

namespace orvel::shell {

// true once the record is written; false when shared sign-in is off; "no" when the caller is not
// the application's own page.
Result<nlohmann::json> orvel_signin_mint(framework::Window& window, const std::string& access,
                                         const SigninCalls& calls = library_calls());
Result<nlohmann::json> orvel_signin_share(framework::Window& window, const std::string& ticket,
                                          const SigninCalls& calls = library_calls());

// {"signed_in":bool}: whether a valid record is stored; a store error reads as false. Main
// thread: it waits for the credential store (and, with a locked store, for the desktop's unlock
// prompt). Takes no lock and logs nothing.
Result<nlohmann::json> orvel_signin_state(framework::Window& window,
                                          const SigninCalls& calls = library_calls());

// Sign-out everywhere, from any admitted caller: whether a record existed. This app's own watch
// then finds the raised marker and clears the main window like any other app's.
Result<nlohmann::json> orvel_signin_forget(const SigninCalls& calls = library_calls());

// Sign-out everywhere from the own page, which then clears its own browsing data and goes to
// DEFAULT_START_URL itself; the watch is told the new marker, so it stays quiet.
Result<nlohmann::json> orvel_signin_forget_here(framework::Window& window,
                                                const SigninCalls& calls = library_calls());

}  // namespace orvel::shell
