#pragma once
// accounts.json: the player's accounts and which one is active, loaded once at start-up and saved after
// every change. The caller serialises every call (the accounts mutex of the application state).

#include <filesystem>
#include <string_view>

#include "accounts/records.hpp"
#include "error/core_error.hpp"
#include "json/json.hpp"

namespace tess::accounts {

struct AccountsStore {
  std::filesystem::path path;
  AccountsFile file;
};

// The listed account of a UUID, or null.
const Account* find_account(const AccountsFile& file, const json::Uuid& uuid);
// The account that play uses: the listed account named by `active`, or null.
const Account* active_account(const AccountsFile& file);

// A missing file gives no accounts; a file that does not read is moved aside to "accounts.json.broken"
// with a warning and no accounts are used; any other read failure is `Io`.
Result<AccountsStore> load_accounts(const std::filesystem::path& path);

// Writes the whole file. A failed write leaves the change in memory: the file catches up at the next save.
Status save_accounts(const AccountsStore& store);

// Adds the offline account of a name (already trimmed) unless it is listed; it becomes active only when
// no account is. Saves in every accepted case.
Result<Account> accounts_add_offline(AccountsStore& store, std::string_view name);

// Stores a signed-in Microsoft account, replacing a listed entry of the same UUID in place, and makes it
// the active one.
Result<Account> accounts_upsert(AccountsStore& store, const json::Uuid& uuid, std::string_view name);

// Makes a listed account active; the Account error "unknown account {uuid}" otherwise, nothing saved.
Status accounts_set_active(AccountsStore& store, const json::Uuid& uuid);

// Removes every entry of the UUID (none is no error). When it was active, the first account left becomes
// active, or none. Saves in every case.
Status accounts_remove(AccountsStore& store, const json::Uuid& uuid);

}  // namespace tess::accounts
