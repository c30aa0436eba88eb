/*
 * Decodes the bytes of accounts.json and of the opened secrets plaintext through the generic JSON
 * reader's record descriptions.
 */
#include "accounts/records.hpp"

namespace tess::accounts {

std::expected<AccountsFile, json::JsonError> read_accounts_file_json(std::string_view bytes) {
  return json::read_bytes<AccountsFile>(bytes);
}

std::expected<TokenMap, json::JsonError> read_token_map_json(std::string_view bytes) {
  return json::read_bytes<TokenMap>(bytes);
}

}  // namespace tess::accounts
