// The shared record's entry in the desktop's credential store, the Secret Service on the D-Bus
// session bus. The entry is found by its "service", "username" and "target" attributes alone, so
// an item that another independent client wrote with those three is the same entry.
//
// Every call blocks its thread for a few D-Bus round trips, and longer while the desktop asks
// the user to unlock the store. A Secret Service that does not answer a first short question
// within kStoreAnswerTimeout is a store error at once, so a service that owns its name but never
// answers costs each call about 5 s instead of D-Bus's 25 s per request; an unlock prompt still
// waits for the user as long as it takes. Safe on any thread. None takes the device lock: writers
// take it first. Store-error messages are the credential-store client's texts; they never hold
// the secret, and callers show none of them.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "base/expected.h"
#include "shared-signin/src/shared_record.h"
#include "shared-signin/src/shared_signin.h"
#include "shared-signin/src/vault_ids.h"

namespace orvel::signin {

// The constant that names this credential-store client in the "application" attribute and in
// the item's label.
inline constexpr char kStoreClientName[] = "orvel-shared-signin";
inline constexpr char kStoreClientVersion[] = "0.1.0";
// How long the store may take to answer the first question of an operation.
inline constexpr std::chrono::milliseconds kStoreAnswerTimeout{5000};

struct StoreError {
  std::string message;
};

// error() gives the store's message text.
template <class T>
using StoreResult = MessageResult<T, StoreError>;

// Names the entry (service, account, target "default"). Touches nothing in the store; fails only
// for identifiers that cannot be attribute values (empty or not UTF-8).
struct VaultEntry {
  std::string service;
  std::string account;
  std::string target;
};
StoreResult<VaultEntry> open_entry(const VaultIds& ids);

// The item's label: "shared@<service>:default (orvel-shared-signin 0.1.0)".
std::string vault_entry_label(const VaultEntry& entry);

// The stored record, nullopt when there is no entry or its secret is not a readable, valid
// record, or a store error (no Secret Service, a D-Bus failure, unlocking refused, a secret that
// is not valid UTF-8).
StoreResult<std::optional<SharedRecord>> read_record(const SharedSignin& context);

// Makes the entry's secret exactly `text` (the output of SharedRecord::to_json), content type
// "text/plain": replaces the secret of every item of the entry, or creates the item in the
// default collection with all four attributes and the label.
StoreResult<void> store_record(const SharedSignin& context, const std::string& text);

// Deletes every item of the entry; no entry counts as success.
StoreResult<void> delete_record(const SharedSignin& context);

}  // namespace orvel::signin
