// The jobs behind the sign-in page commands. Each runs on the async runtime's blocking pool,
// builds its own context on the directory it is given and drops it when it ends, and logs its
// outcome, success or failure, with one "[orvel-signin]" line. The device lock serialises them
// with each other and with every other process's sign-in work.
#pragma once

#include <filesystem>
#include <string>

#include "src/signin/core/outcome_word.h"
#include "src/signin/core/signin_calls.h"

namespace orvel::shell {

// Turns an access token into a shared record: ticket, client session, record, store. True, or
// "bad-token" (blank token, before the lock), "busy", "refused", "unavailable", "bad-reply",
// "no-vault". The store is written only in the last step; no record is ever deleted here.
JobResult mint_job(const std::filesystem::path& dir, const std::string& access_token,
                   const SigninCalls& calls = library_calls());

// The same from a ticket the page already holds: "bad-ticket" instead of "bad-token", and no
// ticket request.
JobResult adopt_job(const std::filesystem::path& dir, const std::string& ticket,
                    const SigninCalls& calls = library_calls());

// Sign-out everywhere: true when a record existed, false when none did; "busy" or "no-vault".
JobResult forget_job(const std::filesystem::path& dir, const SigninCalls& calls = library_calls());

// Runs `job` on the blocking pool and waits for it on the calling thread; "worker" when the pool
// reports the job failed or dropped. Call it from a worker thread, never the main thread.
JobResult await_job(std::function<JobResult()> job);

// The forget commands' common part: false at once when shared sign-in is off (no store, lock or
// marker is touched); otherwise forget_job on the sign-in directory, awaited.
JobResult run_forget_job(const SigninCalls& calls = library_calls());

}  // namespace orvel::shell
