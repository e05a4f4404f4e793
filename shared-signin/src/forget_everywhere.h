// Sign-out everywhere: ends the platform sessions of the stored refresh token, deletes the shared
// record and raises the sign-out marker, all under the device lock, so that every running
// desktop app of the platform signs itself out within seconds.
#pragma once

#include "shared-signin/src/shared_signin.h"
#include "shared-signin/src/signin_error.h"

namespace orvel::signin {

// True when a valid record was stored, false when none was (a stored text that is not a valid
// record counts as none; it is deleted all the same). Busy when the lock was not obtained;
// NoVault when the store failed on read (nothing else happens) or on delete (the logout was
// already sent; the marker is not raised). An unreachable or refusing platform changes nothing.
// Blocks for the lock wait, the store calls and one platform request.
SigninResult<bool> forget_everywhere(SharedSignin& context);

}  // namespace orvel::signin
