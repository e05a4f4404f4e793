/*
 * Runs the blocking work behind sign-in and sign-out. Minting and adopting differ only in where
 * the ticket comes from: each hands a ticket source to one locked sequence that opens a client
 * session, builds a record and stores it. Forgetting takes no lock here and leaves the whole
 * sign-out to the injected calls. await_job moves a job to the blocking pool and turns a failed
 * join into an ordinary outcome word.
 */
#include "src/signin/core/signin_jobs.h"

#include <optional>
#include <string_view>

#include "base/utf8.h"
#include "framework/runtime/runtime.h"
#include "shared-signin/src/device_lock.h"
#include "shared-signin/src/signin_dir.h"
#include "src/signin/core/signin_switch.h"

namespace orvel::shell {
namespace {

using signin::SharedSignin;

// Hands the result back unchanged, so a job can log and return in one expression. The test asks
// whether a value is held, not whether it is true; mint and adopt succeed only with true, so the
// success text fits them.
JobResult logged(std::string_view job, JobResult result) {
  if (result) {
    signin_log(std::string(job) + ": shared record written");
  } else {
    signin_log(std::string(job) + ": " + std::string(outcome_word_text(result.error())));
  }
  return result;
}

// Builds the record from a client session and stores it; the caller holds the lock.
JobResult store_session(SharedSignin& context, const signin::ClientSession& session,
                        const SigninCalls& calls) {
  std::optional<signin::SharedRecord> record =
      signin::SharedRecord::create(session.user_id, session.refresh_token);
  // Values that cannot form a record give the same word as a failed store, and nothing is written.
  if (!record) return OutcomeWord::NoVault;
  if (!calls.store_record(context, record->to_json())) return OutcomeWord::NoVault;
  return true;
}

// Under the device lock: `get_ticket` gives the ticket (the mint asks the platform for one) or a
// failure, then the ticket's client session is opened and its record stored.
template <class GetTicket>
JobResult adopt_locked(SharedSignin& context, const SigninCalls& calls, GetTicket get_ticket) {
  signin::LockResult lock = signin::acquire_device_lock(context.dir, context.lock_wait);
  if (!lock) return OutcomeWord::Busy;
  // The inner lambda gives all the early returns one way out, so the release below follows failure
  // as well as success.
  JobResult result = [&]() -> JobResult {
    Expected<std::string, OutcomeWord> ticket = get_ticket();
    if (!ticket) return ticket.error();
    auto session = calls.open_client_session(context.client, ticket.value());
    if (!session) return job_word_of(session.error());
    return store_session(context, session.value(), calls);
  }();
  lock.lock().release();
  return result;
}

// Only the test trims: "  " is blank, while " abc " is not and goes on to the calls with its
// spaces.
bool blank(std::string_view text) { return utf8::trim_white_space(text).empty(); }

}  // namespace

JobResult mint_job(const std::filesystem::path& dir, const std::string& access_token,
                   const SigninCalls& calls) {
  SharedSignin context = SharedSignin::create(dir);
  if (blank(access_token)) return logged("mint", OutcomeWord::BadToken);
  return logged("mint", adopt_locked(context, calls, [&]() -> Expected<std::string, OutcomeWord> {
                  auto ticket = calls.mint_ticket(context.client, access_token);
                  if (!ticket) return job_word_of(ticket.error());
                  return std::move(ticket).value();
                }));
}

JobResult adopt_job(const std::filesystem::path& dir, const std::string& ticket,
                    const SigninCalls& calls) {
  SharedSignin context = SharedSignin::create(dir);
  if (blank(ticket)) return logged("adopt", OutcomeWord::BadTicket);
  return logged("adopt", adopt_locked(context, calls, [&]() -> Expected<std::string, OutcomeWord> {
                  return ticket;
                }));
}

JobResult forget_job(const std::filesystem::path& dir, const SigninCalls& calls) {
  SharedSignin context = SharedSignin::create(dir);
  signin::SigninResult<bool> forgotten = calls.forget_everywhere(context);
  // A held false is a success that found no record; only an error enters this branch.
  if (!forgotten) {
    OutcomeWord word = job_word_of(forgotten.error());
    signin_log("forget: " + std::string(outcome_word_text(word)));
    return word;
  }
  signin_log(forgotten.value() ? "forget: record removed" : "forget: no record");
  return forgotten.value();
}

JobResult await_job(std::function<JobResult()> job) {
  runtime::JoinResult<JobResult> joined = runtime::spawn_blocking(std::move(job)).join();
  // This is the join's own failure. A job that ends with "busy" still joins normally, and its word
  // is passed on below.
  if (!joined.ok()) return OutcomeWord::Worker;
  return std::move(joined.value());
}

JobResult run_forget_job(const SigninCalls& calls) {
  if (!shared_signin_enabled()) return false;
  std::filesystem::path dir = signin::signin_dir();
  // `calls` may be captured by reference because await_job joins the job before this function
  // returns.
  return await_job([dir, &calls] { return forget_job(dir, calls); });
}

}  // namespace orvel::shell
