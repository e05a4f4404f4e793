/*
 * Gathers the store identifiers, a new HTTP client, the caller's directory and the default lock
 * wait into one context.
 */
#include "shared-signin/src/shared_signin.h"

#include <utility>

namespace orvel::signin {

SharedSignin SharedSignin::create(std::filesystem::path dir) {
  VaultIds vault = vault_ids();
  HttpClient client = signin_http_client();
  return SharedSignin{std::move(vault), std::move(dir), kLockWait, std::move(client)};
}

}  // namespace orvel::signin
