// The context of one shared sign-in operation: the credential-store entry, the sign-in
// directory, the lock wait and the operation's own HTTP client.
#pragma once

#include <chrono>
#include <filesystem>

#include "shared-signin/src/net/http_client.h"
#include "shared-signin/src/vault_ids.h"

namespace orvel::signin {

// How long every operation waits for the device lock.
inline constexpr std::chrono::milliseconds kLockWait{3000};

// Built for one operation (one start, one command job, one state query, one command-line
// action), used on the thread that built it and dropped at the operation's end. Nothing in it
// is shared or cached, so the next operation reads the environment again.
struct SharedSignin {
  VaultIds vault;
  std::filesystem::path dir;
  std::chrono::milliseconds lock_wait = kLockWait;
  HttpClient client;

  // A context for `dir` (normally signin_dir() read just before) with a new sign-in HTTP
  // client. Never fails: a client that cannot be built fails its requests as not sent.
  static SharedSignin create(std::filesystem::path dir);
};

}  // namespace orvel::signin
