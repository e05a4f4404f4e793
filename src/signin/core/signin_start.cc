/*
 * Chooses the address the main window opens first. signin_start checks the switch, notes the
 * current sign-out marker, then lets shared_hand_off hold the device lock while a stored record is
 * turned into a session address. A failed step ends the sequence with a StartOutcome, which is
 * logged, and the plain start address is returned instead.
 */
#include "src/signin/core/signin_start.h"

#include <optional>
#include <string>

#include "shared-signin/src/device_lock.h"
#include "shared-signin/src/signin_dir.h"
#include "shared-signin/src/signout_marker.h"
#include "shared-signin/src/url/url_helpers.h"
#include "src/signin/core/signin_switch.h"

namespace orvel::shell {
namespace {

using HandOff = Expected<std::string, StartOutcome>;

// The steps that need the lock; the caller holds it.
HandOff hand_off_locked(signin::SharedSignin& context, std::string_view start_url,
                        const SigninCalls& calls) {
  auto stored = calls.read_record(context);
  // There are two layers to test: the outer one fails when the store cannot be read, the inner one
  // is empty when it holds no record.
  if (!stored) return StartOutcome::NoVault;
  if (!stored.value()) return StartOutcome::NoRecord;
  const signin::SharedRecord& record = *stored.value();

  auto tokens = calls.refresh_session(context.client, record.refresh_token());
  if (!tokens) {
    if (tokens.error() == signin::NetError::Rejected) (void)calls.delete_record(context);
    return start_outcome_of(tokens.error());
  }

  // Stored before the ticket is requested: if that request fails for a reason other than
  // rejection, the store already holds the token this refresh returned, not the one it was given.
  std::optional<signin::SharedRecord> rotated =
      signin::SharedRecord::create(record.user_id(), tokens->refresh_token);
  if (!rotated) return StartOutcome::NoVault;
  if (!calls.store_record(context, rotated->to_json())) return StartOutcome::NoVault;

  auto ticket = calls.mint_ticket(context.client, tokens->token);
  if (!ticket) {
    // This deletes the rotated record stored just above.
    if (ticket.error() == signin::NetError::Rejected) (void)calls.delete_record(context);
    return start_outcome_of(ticket.error());
  }
  return signin::session_url(ticket.value(), signin::next_path(start_url));
}

}  // namespace

HandOff shared_hand_off(signin::SharedSignin& context, std::string_view start_url,
                        const SigninCalls& calls) {
  signin::LockResult lock = signin::acquire_device_lock(context.dir, context.lock_wait);
  if (!lock) return StartOutcome::Busy;
  HandOff result = hand_off_locked(context, start_url, calls);
  lock.lock().release();
  return result;
}

std::string signin_start(const std::string& start_url, const SigninCalls& calls) {
  if (!shared_signin_enabled()) {
    signin_log("start: off");
    return start_url;
  }
  signin::SharedSignin context = signin::SharedSignin::create(signin::signin_dir());
  // Read before the wait for the lock, so a sign-out made during that wait still counts as new.
  // With 1000 noted here and 2000 written meanwhile, the watch finds 2000 > 1000 and acts.
  LAST_SIGNOUT_SEEN.exchange(signin::read_signed_out_at(context.dir));

  HandOff result = shared_hand_off(context, start_url, calls);
  if (result) {
    signin_log("start: shared session \u2192 ticket hand-off");
    return std::move(result).value();
  }
  signin_log("start: own sign-in (" + std::string(start_outcome_word(result.error())) + ")");
  return start_url;
}

}  // namespace orvel::shell
