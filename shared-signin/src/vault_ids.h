// The identifiers of the one credential-store entry that holds the shared record.
#pragma once

#include <string>

namespace orvel::signin {

// The target every desktop app of the platform names with the entry.
inline constexpr char kVaultTarget[] = "default";
inline constexpr char kVaultAccount[] = "shared";

struct VaultIds {
  // The platform's sign-in service id, the same in every desktop app of the platform.
  std::string service;
  // Always "shared".
  std::string account;
};

// service = the build's SIGNIN_SERVICE_ID, account = "shared".
VaultIds vault_ids();

}  // namespace orvel::signin
