/*
 * Implements the secrets store over one sealed file. Every get, put and remove reloads the whole
 * token map from disk, and put and remove write it back sealed under a fresh nonce through an
 * atomic replace. Loading turns a missing file, or content that does not open, into an empty map,
 * so a later write starts from that map. Only the writers hold the store's mutex; get reads
 * without it.
 */
#include "accounts/secrets.hpp"

#include <fmt/format.h>

#include <string>
#include <string_view>

#include "accounts/sealing.hpp"
#include "fs/data_dir.hpp"
#include "fs/read_file.hpp"
#include "fs/write_atomic.hpp"
#include "log/log.hpp"

namespace tess::accounts {
namespace {

constexpr std::string_view kLogTarget = "tess_core::accounts::secrets";

// The reader's own message may quote the plaintext, which holds tokens, so it is never passed on.
CoreError unreadable_plaintext() { return invalid_data("secrets: the opened content is not a token map"); }

Result<TokenMap> open_token_map(std::string_view content, const DataKey& key) {
  // Views the file text as bytes without copying it.
  auto plaintext = open_sealed_secrets({reinterpret_cast<const std::uint8_t*>(content.data()), content.size()}, key);
  if (!plaintext) return fail(std::move(plaintext.error()));
  auto map = read_token_map_json({reinterpret_cast<const char*>(plaintext->data()), plaintext->size()});
  if (!map) return fail(unreadable_plaintext());
  return std::move(*map);
}

}  // namespace

Result<TokenMap> SecretsStore::load_secrets() {
  auto content = fs::read_file_if_exists(path_);
  if (!content) return fail(std::move(content.error()));
  // A missing file is an empty map, and the key provider is not asked for the key.
  if (!*content) return TokenMap{};

  auto key = key_->data_key();
  if (!key) return fail(std::move(key.error()));
  auto map = open_token_map(**content, *key);
  if (map) return map;
  // Content that does not open is dropped; the file stays until the next write replaces it.
  log::warn(kLogTarget, log::formatted("ignoring unreadable secrets file {}: {}", path_.string(),
                                       core_error_display(map.error())));
  return TokenMap{};
}

Status SecretsStore::save_secrets(const TokenMap& map) {
  std::string plaintext = json::write_compact(map);
  // The lambda gathers the three steps that can fail so that the plaintext wipe below runs on
  // every path, success or failure.
  auto sealed = [&]() -> Result<std::vector<std::uint8_t>> {
    auto nonce = secrets_nonce();
    if (!nonce) return fail(std::move(nonce.error()));
    auto key = key_->data_key();
    if (!key) return fail(std::move(key.error()));
    return seal_secrets({reinterpret_cast<const std::uint8_t*>(plaintext.data()), plaintext.size()}, *nonce, *key);
  }();
  // The whole buffer, spare capacity included, is wiped before it is released.
  plaintext.resize(plaintext.capacity());
  platform::wipe_memory(plaintext.data(), plaintext.size());
  if (!sealed) return fail(std::move(sealed.error()));
  // Only the sealed bytes reach the disk, replaced whole so readers never see a partial file.
  return fs::write_atomic(path_, {reinterpret_cast<const char*>(sealed->data()), sealed->size()});
}

Result<std::optional<MicrosoftTokens>> SecretsStore::get(const json::Uuid& account) {
  auto map = load_secrets();
  if (!map) return fail(std::move(map.error()));
  auto found = map->find(account);
  if (found == map->end()) return std::optional<MicrosoftTokens>{};
  // The map is local to this call, so its entry is moved out.
  return std::optional<MicrosoftTokens>(std::move(found->second));
}

Status SecretsStore::put(const json::Uuid& account, const MicrosoftTokens& tokens) {
  // Holding the lock across load and save makes each read-modify-write whole: two concurrent puts
  // for different accounts both end up in the file.
  std::lock_guard guard(lock_);
  auto map = load_secrets();
  if (!map) return fail(std::move(map.error()));
  (*map)[account] = tokens;
  return save_secrets(*map);
}

Status SecretsStore::remove(const json::Uuid& account) {
  std::lock_guard guard(lock_);
  auto map = load_secrets();
  if (!map) return fail(std::move(map.error()));
  // Erasing an absent key changes nothing, yet the map is still resealed and the file rewritten.
  map->erase(account);
  return save_secrets(*map);
}

Result<std::shared_ptr<SecretStore>> open_secrets_store(const std::filesystem::path& data_dir) {
  // Only the keyring entry can fail here; the data key itself is fetched on each save and on each
  // load that finds a file.
  auto entry = credential_key_entry();
  if (!entry) return fail(std::move(entry.error()));
  // Built as the concrete store and returned through its interface.
  return std::shared_ptr<SecretStore>(
      std::make_shared<SecretsStore>(fs::secrets_file(data_dir), std::make_unique<CredentialDataKey>(std::move(*entry))));
}

}  // namespace tess::accounts
