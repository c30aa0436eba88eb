/*
 * Declares the stored account records and, after the namespace, the json::Record and UnitEnum
 * specialisations that give the generic reader and writer each member's JSON key and whether it
 * must be present. The two read functions decode a whole file's bytes with those descriptions;
 * Absent::Optional keys map onto std::optional members that stay empty when the key is missing.
 */
#pragma once
// The accounts of accounts.json and the Microsoft tokens that secrets.bin keeps per account, as they are
// read from and written to those files.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/json.hpp"

namespace tess::accounts {

// Written to JSON as "offline" or "microsoft" through the UnitEnum table below.
enum class AccountKind { Offline, Microsoft };

struct Account {
  AccountKind kind{};
  std::string username;
  json::Uuid uuid;

  friend bool operator==(const Account&, const Account&) = default;
};

struct AccountsFile {
  std::optional<json::Uuid> active;
  std::vector<Account> accounts;

  friend bool operator==(const AccountsFile&, const AccountsFile&) = default;
};

// Kept in snake_case: the one stored record whose keys are not camelCase.
struct MicrosoftTokens {
  std::string refresh_token;
  std::string mc_access_token;
  // Absolute expiry in Unix milliseconds; the renewal treats the token as fresh only while clock
  // time plus the ten-minute margin is still below it, so 0 always counts as expired.
  std::uint64_t mc_expires_at_ms = 0;

  friend bool operator==(const MicrosoftTokens&, const MicrosoftTokens&) = default;
};

// The plaintext of secrets.bin: tokens by account UUID.
using TokenMap = json::UuidMap<MicrosoftTokens>;

// Both return the reader's JsonError unchanged; the secrets store replaces that error with a fixed
// text because its message may quote tokens.
std::expected<AccountsFile, json::JsonError> read_accounts_file_json(std::string_view bytes);
std::expected<TokenMap, json::JsonError> read_token_map_json(std::string_view bytes);

}  // namespace tess::accounts

template <>
struct tess::json::UnitEnum<tess::accounts::AccountKind> {
  // Each pair links an enum value to its JSON string, and the reader and writer look values up in
  // this table.
  static constexpr std::array variants{
      std::pair{tess::accounts::AccountKind::Offline, std::string_view{"offline"}},
      std::pair{tess::accounts::AccountKind::Microsoft, std::string_view{"microsoft"}}};
};

template <>
struct tess::json::Record<tess::accounts::Account> {
  using T = tess::accounts::Account;
  static constexpr std::string_view name = "Account";
  static constexpr auto fields =
      std::tuple{field("kind", &T::kind, Absent::Required), field("username", &T::username, Absent::Required),
                 field("uuid", &T::uuid, Absent::Required)};
};

template <>
struct tess::json::Record<tess::accounts::AccountsFile> {
  using T = tess::accounts::AccountsFile;
  static constexpr std::string_view name = "AccountsFile";
  // A file with no "active" key still reads, with active empty; "accounts" must be present.
  static constexpr auto fields = std::tuple{field("active", &T::active, Absent::Optional),
                                            field("accounts", &T::accounts, Absent::Required)};
};

template <>
struct tess::json::Record<tess::accounts::MicrosoftTokens> {
  using T = tess::accounts::MicrosoftTokens;
  static constexpr std::string_view name = "MicrosoftTokens";
  // All three keys are required: a stored record lacking any of them makes the whole token map
  // unreadable, and the store then treats the file as empty.
  static constexpr auto fields =
      std::tuple{field("refresh_token", &T::refresh_token, Absent::Required),
                 field("mc_access_token", &T::mc_access_token, Absent::Required),
                 field("mc_expires_at_ms", &T::mc_expires_at_ms, Absent::Required)};
};
