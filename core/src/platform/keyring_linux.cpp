// The keyring on Linux: the Secret Service (gnome-keyring, KWallet and the like) through libsecret. The
// Secret Service keeps text, so values are stored as lower-case hexadecimal.

#include <libsecret/secret.h>
#include <sodium.h>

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

}  // namespace

Result<KeyringEntry> KeyringEntry::open(std::string service, std::string user) {
  if (!usable_name(service) || !usable_name(user)) {
    return fail(error::Keyring{"the keyring entry needs a service and a user name in UTF-8"});
  }
  return KeyringEntry(std::move(service), std::move(user));
}

Result<std::optional<SecretBytes>> KeyringEntry::read() const {
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (service == nullptr) return fail(keyring_error(error, "the keyring could not be reached"));
  GHashTable* attributes = secret_attributes_build(credential_schema(), "service", service_.c_str(), "user",
                                                   user_.c_str(), static_cast<const char*>(nullptr));
  // Items in a locked collection are found too, and unlocking them may ask the user.
  const auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS);
  GList* items = secret_service_search_sync(service, credential_schema(), attributes, flags, nullptr, &error);
  g_hash_table_unref(attributes);
  g_object_unref(service);
  if (error != nullptr) {
    g_list_free_full(items, g_object_unref);
    return fail(keyring_error(error, "the keyring could not be read"));
  }

  std::optional<SecretBytes> value;
  bool unreadable = false;
  for (GList* at = items; at != nullptr && !value; at = at->next) {
    SecretValue* secret = secret_item_get_secret(static_cast<SecretItem*>(at->data));
    const char* text = secret != nullptr ? secret_value_get_text(secret) : nullptr;
    if (text != nullptr) {
      value = decode_hex(text);
    } else {
      unreadable = true;
    }
    if (secret != nullptr) secret_value_unref(secret);
  }
  g_list_free_full(items, g_object_unref);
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
  GError* error = nullptr;
  const gboolean removed = secret_password_clear_sync(credential_schema(), nullptr, &error, "service",
                                                      service_.c_str(), "user", user_.c_str(),
                                                      static_cast<const char*>(nullptr));
  if (error != nullptr) return fail(keyring_error(error, "the keyring entry could not be removed"));
  return removed != FALSE;
}

}  // namespace tess::platform
