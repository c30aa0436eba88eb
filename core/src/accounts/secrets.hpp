#pragma once
// The secrets store: the Microsoft tokens of every signed-in account, kept in secrets.bin sealed under the
// data key of the keyring. Readers take no lock (the file is replaced atomically); writers take turns and
// reload the file first, so two writers never lose each other's change. Secret values never reach a log
// or an error text.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "accounts/data_key.hpp"
#include "accounts/records.hpp"
#include "error/core_error.hpp"
#include "json/json.hpp"

namespace tess::accounts {

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // The account's tokens, none when the store holds none for it.
  virtual Result<std::optional<MicrosoftTokens>> get(const json::Uuid& account) = 0;
  // Stores the tokens, replacing those of the same account.
  virtual Status put(const json::Uuid& account, const MicrosoftTokens& tokens) = 0;
  // Deletes the account's tokens; no error when there were none. The file is rewritten in both cases.
  virtual Status remove(const json::Uuid& account) = 0;
};

class SecretsStore final : public SecretStore {
 public:
  SecretsStore(std::filesystem::path file, std::unique_ptr<DataKeyProvider> key)
      : path_(std::move(file)), key_(std::move(key)) {}

  Result<std::optional<MicrosoftTokens>> get(const json::Uuid& account) override;
  Status put(const json::Uuid& account, const MicrosoftTokens& tokens) override;
  Status remove(const json::Uuid& account) override;

  // The token map of the file: empty when the file is missing (the key is then not asked for) and, with a
  // warning, when its content cannot be opened or read; `Io` when the file cannot be read at all.
  Result<TokenMap> load_secrets();
  // Seals the map under a fresh nonce and replaces the file.
  Status save_secrets(const TokenMap& map);

 private:
  std::filesystem::path path_;
  std::unique_ptr<DataKeyProvider> key_;
  std::mutex lock_;  // the secrets lock: guards no data, serialises the writers
};

// The store of secrets.bin in the data directory with the keyring's data key. Touches neither the file nor
// the keyring; fails only when the keyring refuses the entry's names (the Keyring error).
Result<std::shared_ptr<SecretStore>> open_secrets_store(const std::filesystem::path& data_dir);

}  // namespace tess::accounts
