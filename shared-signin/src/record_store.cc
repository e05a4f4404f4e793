#include "shared-signin/src/record_store.h"

#include <libsecret/secret.h>

#include <cstring>
#include <memory>

#include "base/glib/gobject_ptr.h"
#include "base/utf8.h"

namespace orvel::signin {
namespace {

void free_item_list(GList* items) { g_list_free_full(items, g_object_unref); }
using ItemsPtr = GOwned<GList, free_item_list>;
using ValuePtr = GOwned<SecretValue, secret_value_unref>;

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

std::string error_text(const GErrorOut& error, const char* fallback) {
  return error && error->message ? std::string(error->message) : std::string(fallback);
}

// The attributes a lookup matches on. The table borrows the entry's strings.
GHashTablePtr lookup_attributes(const VaultEntry& entry) {
  GHashTablePtr table(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(table.get(), const_cast<char*>("service"),
                      const_cast<char*>(entry.service.c_str()));
  g_hash_table_insert(table.get(), const_cast<char*>("username"),
                      const_cast<char*>(entry.account.c_str()));
  g_hash_table_insert(table.get(), const_cast<char*>("target"),
                      const_cast<char*>(entry.target.c_str()));
  return table;
}

// Asks the Secret Service for one property with a short deadline before libsecret starts. A
// service that owns its name but never answers would otherwise hold each libsecret call for
// D-Bus's default 25 s (a first operation in a process makes two such calls), and the writers
// hold the device lock meanwhile. No call of the protocol waits for the user: an unlock prompt
// is a separate object whose end arrives as a signal, so this bound never cuts a prompt short.
// A working service answers in milliseconds, a bus that starts it on demand in well under a
// second.
StoreResult<void> service_answers() {
  GErrorOut error;
  const GRef<GDBusConnection> bus =
      GRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  if (!bus) return StoreError{error_text(error, "no session bus")};
  const GVariantPtr reply(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.secrets", "/org/freedesktop/secrets",
      "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.freedesktop.Secret.Service", "Collections"), nullptr,
      G_DBUS_CALL_FLAGS_NONE, static_cast<int>(kStoreAnswerTimeout.count()), nullptr, error.out()));
  if (!reply) return StoreError{error_text(error, "the credential store did not answer")};
  return {};
}

StoreResult<ItemsPtr> find_items(const VaultEntry& entry, bool load_secrets) {
  if (StoreResult<void> answered = service_answers(); !answered) {
    return StoreError{answered.error()};
  }
  GHashTablePtr attributes = lookup_attributes(entry);
  const int flags =
      SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | (load_secrets ? SECRET_SEARCH_LOAD_SECRETS : 0);
  GErrorOut error;
  ItemsPtr items(secret_service_search_sync(nullptr, record_schema(), attributes.get(),
                                            static_cast<SecretSearchFlags>(flags), nullptr,
                                            error.out()));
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
    GErrorOut error;
    for (GList* node = items.value().get(); node != nullptr; node = node->next) {
      secret_item_set_secret_sync(static_cast<SecretItem*>(node->data), value.get(), nullptr,
                                  error.out());
      if (error) return StoreError{error_text(error, "the credential store refused the secret")};
    }
    return {};
  }

  GHashTablePtr attributes = lookup_attributes(entry.value());
  g_hash_table_insert(attributes.get(), const_cast<char*>("application"),
                      const_cast<char*>(kStoreClientName));
  const std::string label = vault_entry_label(entry.value());
  GErrorOut error;
  secret_service_store_sync(nullptr, record_schema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                            label.c_str(), value.get(), nullptr, error.out());
  if (error) return StoreError{error_text(error, "the credential store refused the item")};
  return {};
}

StoreResult<void> delete_record(const SharedSignin& context) {
  StoreResult<VaultEntry> entry = open_entry(context.vault);
  if (!entry) return StoreError{entry.error()};
  StoreResult<ItemsPtr> items = find_items(entry.value(), /*load_secrets=*/false);
  if (!items) return StoreError{items.error()};
  GErrorOut error;
  for (GList* node = items.value().get(); node != nullptr; node = node->next) {
    secret_item_delete_sync(static_cast<SecretItem*>(node->data), nullptr, error.out());
    if (error) return StoreError{error_text(error, "the credential store refused the deletion")};
  }
  return {};
}

}  // namespace orvel::signin
