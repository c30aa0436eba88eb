// The keyring on Linux: the Secret Service (gnome-keyring, KWallet and the like) through libsecret. The
// Secret Service keeps text, so values are stored as lower-case hexadecimal.

#include <libsecret/secret.h>
#include <sodium.h>

#include <optional>
#include <utility>

#include "platform/keyring.hpp"

namespace tess::platform {
namespace {

SecretSchema make_schema() {
  SecretSchema schema{};
  schema.name = "com.tessaly.launcher.Credential";
  schema.flags = SECRET_SCHEMA_NONE;
  schema.attributes[0].name = "service";
  schema.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
  schema.attributes[1].name = "user";
  schema.attributes[1].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
  return schema;
}

const SecretSchema* credential_schema() {
  static const SecretSchema schema = make_schema();
  return &schema;
}

// Takes the GError out; its message is the keyring's own description of the failure.
CoreError keyring_error(GError* error, const char* what) {
  std::string text = error != nullptr && error->message != nullptr ? error->message : what;
  if (error != nullptr) g_error_free(error);
  return error::Keyring{std::move(text)};
}

bool usable_name(const std::string& name) {
  return !name.empty() && g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr) &&
         name.find('\0') == std::string::npos;
}

// The stored text as bytes; text that is not this layer's hexadecimal reads as no bytes.
SecretBytes decode_hex(const char* text) {
  const std::size_t hex_len = std::char_traits<char>::length(text);
  SecretBytes value(hex_len / 2);
  std::size_t decoded = 0;
  const char* end = nullptr;
  if (hex_len % 2 != 0 ||
      sodium_hex2bin(value.data(), value.size(), text, hex_len, nullptr, &decoded, &end) != 0 ||
      decoded != value.size()) {
    decoded = 0;
  }
  value.shrink(decoded);
  return value;
}

// The items stored under the entry's names, locked ones included. The search asks the keyring to unlock
// the locked ones, which may prompt the user; an item whose unlock was refused or dismissed stays locked.
class EntryItems {
 public:
  static Result<EntryItems> find(const std::string& service_name, const std::string& user, SecretSearchFlags flags) {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (service == nullptr) return fail(keyring_error(error, "the keyring could not be reached"));
    GHashTable* attributes = secret_attributes_build(credential_schema(), "service", service_name.c_str(), "user",
                                                     user.c_str(), static_cast<const char*>(nullptr));
    const auto all = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | flags);
    EntryItems found(secret_service_search_sync(service, credential_schema(), attributes, all, nullptr, &error));
    g_hash_table_unref(attributes);
    g_object_unref(service);
    if (error != nullptr) return fail(keyring_error(error, "the keyring could not be searched"));
    return found;
  }

  EntryItems(EntryItems&& other) noexcept : items_(std::exchange(other.items_, nullptr)) {}
  EntryItems& operator=(EntryItems&&) = delete;
  ~EntryItems() { g_list_free_full(items_, g_object_unref); }

  template <class F> void each(F visit) const {
    for (GList* at = items_; at != nullptr; at = at->next) {
      if (!visit(static_cast<SecretItem*>(at->data))) return;
    }
  }

 private:
  explicit EntryItems(GList* items) : items_(items) {}
  GList* items_;
};

}  // namespace

Result<KeyringEntry> KeyringEntry::open(std::string service, std::string user) {
  if (!usable_name(service) || !usable_name(user)) {
    return fail(error::Keyring{"the keyring entry needs a service and a user name in UTF-8"});
  }
  return KeyringEntry(std::move(service), std::move(user));
}

Result<std::optional<SecretBytes>> KeyringEntry::read() const {
  auto items = EntryItems::find(service_, user_, SECRET_SEARCH_LOAD_SECRETS);
  if (!items) return fail(std::move(items.error()));
  std::optional<SecretBytes> value;
  bool unreadable = false;
  items->each([&](SecretItem* item) {
    SecretValue* secret = secret_item_get_secret(item);
    const char* text = secret != nullptr ? secret_value_get_text(secret) : nullptr;
    if (text != nullptr) {
      value = decode_hex(text);
    } else {
      unreadable = true;
    }
    if (secret != nullptr) secret_value_unref(secret);
    return !value;
  });
  // An entry that exists but stays locked (its unlock refused or dismissed) is not a missing entry.
  if (!value && unreadable) return fail(error::Keyring{"the keyring holding the entry is locked"});
  return value;
}

Status KeyringEntry::write(std::span<const std::uint8_t> value, const std::string& label) const {
  SecretBytes text(value.size() * 2 + 1);
  sodium_bin2hex(reinterpret_cast<char*>(text.data()), text.size(), value.data(), value.size());
  GError* error = nullptr;
  const gboolean stored = secret_password_store_sync(
      credential_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), reinterpret_cast<const char*>(text.data()),
      nullptr, &error, "service", service_.c_str(), "user", user_.c_str(), static_cast<const char*>(nullptr));
  if (error != nullptr || !stored) return fail(keyring_error(error, "the keyring refused the entry"));
  return {};
}

Result<bool> KeyringEntry::remove() const {
  // Keyrings refuse to delete a locked item ("nothing removed" to a plain clear): the search asks for the
  // unlock first, as a read does, and an item that stays locked is the keyring's refusal.
  auto items = EntryItems::find(service_, user_, SECRET_SEARCH_NONE);
  if (!items) return fail(std::move(items.error()));
  bool removed = false;
  std::optional<CoreError> failure;
  items->each([&](SecretItem* item) {
    GError* error = nullptr;
    if (!secret_item_delete_sync(item, nullptr, &error)) {
      failure = keyring_error(error, "the keyring entry could not be removed");
      return false;
    }
    removed = true;
    return true;
  });
  if (failure) return fail(std::move(*failure));
  return removed;
}

}  // namespace tess::platform
