#pragma once
// One secret of the current user kept by the system keyring (the Secret Service on Linux), named by a
// service and a user name. Values are bytes; how the keyring stores them is this layer's business.
// Failures are the Keyring error carrying the keyring's own description, never the secret.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "error/core_error.hpp"

namespace tess::platform {

// Bytes that are overwritten with zeros when released. Not copyable, so no stray copy outlives its use.
class SecretBytes {
 public:
  explicit SecretBytes(std::size_t size);
  SecretBytes(SecretBytes&& other) noexcept;
  SecretBytes& operator=(SecretBytes&& other) noexcept;
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  ~SecretBytes();

  std::uint8_t* data() { return bytes_.get(); }
  const std::uint8_t* data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }
  std::span<const std::uint8_t> view() const { return {bytes_.get(), size_}; }
  // Keeps the first `size` bytes and wipes the rest.
  void shrink(std::size_t size);

 private:
  void wipe();

  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t size_ = 0;
};

// Overwrites memory with zeros in a way the compiler cannot drop.
void wipe_memory(void* data, std::size_t size);

class KeyringEntry {
 public:
  // Checks the names without reaching the keyring: both must be non-empty UTF-8 text.
  static Result<KeyringEntry> open(std::string service, std::string user);

  // The stored value, none when the keyring holds no such entry. An entry that stays locked (its unlock
  // refused or dismissed) is an error, never none. A stored value that this layer did not write (not its
  // encoding) reads as an empty value, so callers see it as malformed.
  Result<std::optional<SecretBytes>> read() const;
  // Stores the value, replacing an earlier one; `label` is the description a keyring manager shows.
  Status write(std::span<const std::uint8_t> value, const std::string& label) const;
  // Deletes the entry: true when one was removed, false when there was none.
  Result<bool> remove() const;

  const std::string& service() const { return service_; }
  const std::string& user() const { return user_; }

 private:
  KeyringEntry(std::string service, std::string user) : service_(std::move(service)), user_(std::move(user)) {}

  std::string service_;
  std::string user_;
};

}  // namespace tess::platform
