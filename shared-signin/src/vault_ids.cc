/*
 * Pairs the service id from the build's settings with the fixed account name.
 */
#include "shared-signin/src/vault_ids.h"

#include "orvel/settings.h"

namespace orvel::signin {

VaultIds vault_ids() { return VaultIds{orvel::settings::kSigninServiceId, kVaultAccount}; }

}  // namespace orvel::signin
