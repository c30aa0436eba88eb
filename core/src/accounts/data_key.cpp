#include "accounts/data_key.hpp"

#include <sodium.h>

#include <algorithm>

#include "log/log.hpp"

namespace tess::accounts {
namespace {

constexpr const char* kLogTarget = "tess_core::accounts::secrets";
constexpr const char* kKeyService = "TessLauncher";
constexpr const char* kKeyUser = "secrets-key";
constexpr const char* kKeyLabel = "TessLauncher: key of the stored account tokens";

}  // namespace

DataKey& DataKey::operator=(const DataKey& other) {
  bytes_ = other.bytes_;
  return *this;
}

DataKey::~DataKey() { platform::wipe_memory(bytes_.data(), bytes_.size()); }

std::expected<void, std::string> system_random(std::span<std::uint8_t> out) {
  if (sodium_init() < 0) return std::unexpected(std::string("the random source could not be initialised"));
  randombytes_buf(out.data(), out.size());
  return {};
}

Result<DataKey> CredentialDataKey::data_key() {
  std::lock_guard guard(lock_);
  if (cached_) return *cached_;

  auto stored = entry_.read();
  if (!stored) return fail(std::move(stored.error()));

  DataKey key;
  if (*stored && (*stored)->size() == kDataKeyBytes) {
    std::copy_n((*stored)->data(), kDataKeyBytes, key.bytes().begin());
  } else {
    // No key yet, or one this launcher cannot use: a new key makes every earlier secrets file unreadable,
    // which loads as empty and is replaced by the next write.
    if (auto random = system_random(key.bytes()); !random) {
      return fail(error::Account{"keyring: no system randomness: " + random.error()});
    }
    if (auto written = entry_.write(key.bytes(), kKeyLabel); !written) return fail(std::move(written.error()));
  }
  cached_ = key;
  return key;
}

Result<platform::KeyringEntry> credential_key_entry() {
  return platform::KeyringEntry::open(kKeyService, kKeyUser);
}

void delete_secrets_key() {
  auto entry = credential_key_entry();
  if (!entry) return;
  if (auto removed = entry->remove(); !removed) {
    log::warn(kLogTarget, "keyring entry not removed", {{"error", core_error_display(removed.error())}});
  }
}

}  // namespace tess::accounts
