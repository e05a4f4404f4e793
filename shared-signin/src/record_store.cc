#include "shared-signin/src/record_store.h"

#include <libsecret/secret.h>

#include <cstring>
#include <memory>

#include "base/utf8.h"

namespace orvel::signin {
namespace {

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct HashTableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct ItemListFree {
  void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};
struct SecretValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
using AttributesPtr = std::unique_ptr<GHashTable, HashTableUnref>;
using ItemsPtr = std::unique_ptr<GList, ItemListFree>;
using ValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

constexpr char kContentType[] = "text/plain";

const SecretSchema* record_schema() {
  // The schema name is not matched (DONT_MATCH_NAME): items of other clients carry their own.
  static const SecretSchema* const schema = [] {
    static SecretSchema value;
    std::memset(&value, 0, sizeof value);
    value.name = "orvel.signin.SharedRecord";
    value.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    const char* names[] = {"service", "username", "target", "application"};
    for (std::size_t i = 0; i < 4; ++i) {
      value.attributes[i].name = names[i];
      value.attributes[i].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
    }
    return &value;
  }();
  return schema;
}

std::string error_text(const ErrorPtr& error, const char* fallback) {
  return error && error->message ? std::string(error->message) : std::string(fallback);
}

// The attributes a lookup matches on. The table borrows the entry's strings.
AttributesPtr lookup_attributes(const VaultEntry& entry) {
  AttributesPtr table(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(table.get(), const_cast<char*>("service"),
                      const_cast<char*>(entry.service.c_str()));
  g_hash_table_insert(table.get(), const_cast<char*>("username"),
                      const_cast<char*>(entry.account.c_str()));
  g_hash_table_insert(table.get(), const_cast<char*>("target"),
                      const_cast<char*>(entry.target.c_str()));
  return table;
}

StoreResult<ItemsPtr> find_items(const VaultEntry& entry, bool load_secrets) {
  AttributesPtr attributes = lookup_attributes(entry);
  const int flags =
      SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | (load_secrets ? SECRET_SEARCH_LOAD_SECRETS : 0);
  GError* raw_error = nullptr;
  ItemsPtr items(secret_service_search_sync(nullptr, record_schema(), attributes.get(),
                                            static_cast<SecretSearchFlags>(flags), nullptr,
                                            &raw_error));
  ErrorPtr error(raw_error);
  if (error) return StoreError{error_text(error, "the credential store search failed")};
  return items;
}

ValuePtr text_value(const std::string& text) {
  return ValuePtr(secret_value_new(text.data(), static_cast<gssize>(text.size()), kContentType));
}

}  // namespace

StoreResult<VaultEntry> open_entry(const VaultIds& ids) {
  if (ids.service.empty() || ids.account.empty() || !utf8::is_valid(ids.service) ||
      !utf8::is_valid(ids.account) || ids.service.find('\0') != std::string::npos ||
      ids.account.find('\0') != std::string::npos) {
    return StoreError{"the credential-store entry needs a non-empty UTF-8 service and account"};
  }
  return VaultEntry{ids.service, ids.account, kVaultTarget};
}

std::string vault_entry_label(const VaultEntry& entry) {
  return entry.account + "@" + entry.service + ":" + entry.target + " (" + kStoreClientName + " " +
         kStoreClientVersion + ")";
}

StoreResult<std::optional<SharedRecord>> read_record(const SharedSignin& context) {
  StoreResult<VaultEntry> entry = open_entry(context.vault);
  if (!entry) return StoreError{entry.error()};
  StoreResult<ItemsPtr> items = find_items(entry.value(), /*load_secrets=*/true);
  if (!items) return StoreError{items.error()};
  if (!items.value()) return std::optional<SharedRecord>();

  auto* item = static_cast<SecretItem*>(items.value()->data);
  ValuePtr value(secret_item_get_secret(item));
  if (!value) return StoreError{"the credential store gave no secret for the entry"};
  gsize length = 0;
  const gchar* data = secret_value_get(value.get(), &length);
  const std::string_view text(data != nullptr ? data : "", data != nullptr ? length : 0);
  if (!utf8::is_valid(text)) return StoreError{"the stored secret is not UTF-8 text"};
  return SharedRecord::from_stored_text(text);
}

StoreResult<void> store_record(const SharedSignin& context, const std::string& text) {
  StoreResult<VaultEntry> entry = open_entry(context.vault);
  if (!entry) return StoreError{entry.error()};
  StoreResult<ItemsPtr> items = find_items(entry.value(), /*load_secrets=*/false);
  if (!items) return StoreError{items.error()};
  ValuePtr value = text_value(text);

  if (items.value()) {
    // Every item of the entry gets the new secret, so that a reader finds it whichever it takes.
    for (GList* node = items.value().get(); node != nullptr; node = node->next) {
      GError* raw_error = nullptr;
      secret_item_set_secret_sync(static_cast<SecretItem*>(node->data), value.get(), nullptr,
                                  &raw_error);
      ErrorPtr error(raw_error);
      if (error) return StoreError{error_text(error, "the credential store refused the secret")};
    }
    return {};
  }

  AttributesPtr attributes = lookup_attributes(entry.value());
  g_hash_table_insert(attributes.get(), const_cast<char*>("application"),
                      const_cast<char*>(kStoreClientName));
  const std::string label = vault_entry_label(entry.value());
  GError* raw_error = nullptr;
  secret_service_store_sync(nullptr, record_schema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                            label.c_str(), value.get(), nullptr, &raw_error);
  ErrorPtr error(raw_error);
  if (error) return StoreError{error_text(error, "the credential store refused the item")};
  return {};
}

StoreResult<void> delete_record(const SharedSignin& context) {
  StoreResult<VaultEntry> entry = open_entry(context.vault);
  if (!entry) return StoreError{entry.error()};
  StoreResult<ItemsPtr> items = find_items(entry.value(), /*load_secrets=*/false);
  if (!items) return StoreError{items.error()};
  for (GList* node = items.value().get(); node != nullptr; node = node->next) {
    GError* raw_error = nullptr;
    secret_item_delete_sync(static_cast<SecretItem*>(node->data), nullptr, &raw_error);
    ErrorPtr error(raw_error);
    if (error) return StoreError{error_text(error, "the credential store refused the deletion")};
  }
  return {};
}

}  // namespace orvel::signin
