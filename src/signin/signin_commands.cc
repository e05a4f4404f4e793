/*
 * Answers the page's sign-in commands, turning job results into JSON or a rejection word. Mint and
 * share pass through one helper that tests the page, then the switch, then waits for the job;
 * state reads the store on the calling thread. Both forget commands use the same job, but
 * forget-here also clears its own window and updates the marker value shared with the watch.
 */
#include "src/signin/signin_commands.h"

#include <filesystem>
#include <optional>

#include "framework/url/url.h"
#include "shared-signin/src/signin_dir.h"
#include "shared-signin/src/signout_marker.h"
#include "src/main/core/start_url.h"
#include "src/main/own_page.h"
#include "src/signin/core/outcome_word.h"
#include "src/signin/core/signin_jobs.h"
#include "src/signin/core/signin_switch.h"

namespace orvel::shell {
namespace {

using nlohmann::json;

Error rejected(OutcomeWord word) { return Error{std::string(outcome_word_text(word))}; }

// False is an answer, not a failure: it resolves as JSON false, and only an error rejects.
Result<json> answer_of(const JobResult& result) {
  if (!result) return rejected(result.error());
  return json(result.value());
}

// Mint and share: the own-page test, the switch, then `job` on the sign-in directory, awaited on
// the blocking pool.
template <class Job>
Result<json> own_page_job(framework::Window& window, Job job) {
  if (!is_own_page(window)) return rejected(OutcomeWord::No);
  if (!shared_signin_enabled()) return json(false);
  std::filesystem::path dir = signin::signin_dir();
  return answer_of(await_job([dir, job = std::move(job)] { return job(dir); }));
}

}  // namespace

Result<json> orvel_signin_mint(framework::Window& window, const std::string& access,
                               const SigninCalls& calls) {
  return own_page_job(window, [access, &calls](const std::filesystem::path& dir) {
    return mint_job(dir, access, calls);
  });
}

Result<json> orvel_signin_share(framework::Window& window, const std::string& ticket,
                                const SigninCalls& calls) {
  return own_page_job(window, [ticket, &calls](const std::filesystem::path& dir) {
    return adopt_job(dir, ticket, calls);
  });
}

Result<json> orvel_signin_state(framework::Window& window, const SigninCalls& calls) {
  if (!is_own_page(window)) return rejected(OutcomeWord::No);
  bool signed_in = false;
  if (shared_signin_enabled()) {
    signin::SharedSignin context = signin::SharedSignin::create(signin::signin_dir());
    auto record = calls.read_record(context);
    // A store error fails the first test and an empty store the second; value() is reached only
    // after ok().
    signed_in = record.ok() && record.value().has_value();
  }
  return json{{"signed_in", signed_in}};
}

Result<json> orvel_signin_forget(const SigninCalls& calls) {
  return answer_of(run_forget_job(calls));
}

Result<json> orvel_signin_forget_here(framework::Window& window, const SigninCalls& calls) {
  if (!is_own_page(window)) return rejected(OutcomeWord::No);
  JobResult forgotten = run_forget_job(calls);
  // Only an error stops here. False, meaning no record or a switch that is off, goes on, so this
  // window is cleared even when there was nothing shared to remove.
  if (!forgotten) return rejected(forgotten.error());

  // The marker this sign-out wrote is acted on here, so the watch must not act on it again.
  LAST_SIGNOUT_SEEN.exchange(signin::read_signed_out_at(signin::signin_dir()));
  signin_log("forget: this app clears its cookies now");
  (void)window.clear_all_browsing_data();
  if (std::optional<url::Url> panel = url::Url::parse(DEFAULT_START_URL)) {
    (void)window.navigate(panel->href());
  }
  // The answer reports the shared sign-out alone; the results of the clearing and the navigation
  // are dropped above and cannot change it.
  return json(forgotten.value());
}

}  // namespace orvel::shell
