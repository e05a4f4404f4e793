/*
 * Reads the record, logs out on the platform, deletes the record and raises the marker under one
 * lock, returning early when the lock or store fails.
 */
#include "shared-signin/src/forget_everywhere.h"

#include "shared-signin/src/device_lock.h"
#include "shared-signin/src/net/platform_calls.h"
#include "shared-signin/src/record_store.h"
#include "shared-signin/src/signout_marker.h"

namespace orvel::signin {

SigninResult<bool> forget_everywhere(SharedSignin& context) {
  LockResult lock = acquire_device_lock(context.dir, context.lock_wait);
  if (!lock) return SigninError::Busy;

  // The guard releases the lock on every return below.
  StoreResult<std::optional<SharedRecord>> record = read_record(context);
  if (!record) return SigninError::NoVault;
  const bool had_record = record.value().has_value();
  // The token comes from the stored record, so this must run before the delete below.
  if (had_record) logout_everywhere(context.client, record.value()->refresh_token());

  if (!delete_record(context)) return SigninError::NoVault;
  raise_signout_marker(context.dir);
  lock.lock().release();
  return had_record;
}

}  // namespace orvel::signin
