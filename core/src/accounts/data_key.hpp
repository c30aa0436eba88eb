#pragma once
// The data key that seals secrets.bin: 32 random bytes kept in the user's keyring, never on disk beside
// the file. It is made on first use and cached in memory for the life of the process.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "error/core_error.hpp"
#include "platform/keyring.hpp"

namespace tess::accounts {

inline constexpr std::size_t kDataKeyBytes = 32;

// 32 key bytes, overwritten with zeros whenever a copy is released.
class DataKey {
 public:
  DataKey() = default;
  DataKey(const DataKey& other) = default;
  DataKey& operator=(const DataKey& other);
  ~DataKey();

  std::span<std::uint8_t, kDataKeyBytes> bytes() { return bytes_; }
  std::span<const std::uint8_t, kDataKeyBytes> bytes() const { return bytes_; }

 private:
  std::array<std::uint8_t, kDataKeyBytes> bytes_{};
};

class DataKeyProvider {
 public:
  virtual ~DataKeyProvider() = default;
  // The data key, created on first use; a copy that the caller owns.
  virtual Result<DataKey> data_key() = 0;
};

// The data key held by the system keyring under the service "TessLauncher" and the user "secrets-key". Only
// a missing or malformed entry makes a new key; a keyring that is locked or does not answer is the Keyring
// error, so the key that sealed secrets.bin is never replaced behind the player's back.
class CredentialDataKey final : public DataKeyProvider {
 public:
  explicit CredentialDataKey(platform::KeyringEntry entry) : entry_(std::move(entry)) {}

  Result<DataKey> data_key() override;

 private:
  platform::KeyringEntry entry_;
  std::mutex lock_;  // the data key lock: cache check, keyring read, generation and write as one step
  std::optional<DataKey> cached_;
};

// The keyring handle of the data key; touches no keyring.
Result<platform::KeyringEntry> credential_key_entry();

// Deletes the data key from the keyring (the data purge). A missing entry is fine; any other failure is
// only reported as a warning.
void delete_secrets_key();

// Fills `out` from the system random source; the failure's description when there is none.
std::expected<void, std::string> system_random(std::span<std::uint8_t> out);

}  // namespace tess::accounts
