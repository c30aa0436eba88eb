/*
 * Keeps the launcher's accounts, a list plus an optional active UUID, in one JSON file.
 * load_accounts reads it into an AccountsStore with its path; the add, upsert, set-active and
 * remove functions change the store in memory and then write the whole file back atomically before
 * returning. Accounts are found by UUID with a linear search; offline accounts get a UUID computed
 * from the name.
 */
#include "accounts/accounts_store.hpp"

#include <algorithm>
#include <string>

#include "accounts/offline.hpp"
#include "config/json_file.hpp"
#include "fs/write_atomic.hpp"

namespace tess::accounts {

// The pointer points into the vector, so a later push_back or erase on the list can leave it
// dangling.
const Account* find_account(const AccountsFile& file, const json::Uuid& uuid) {
  auto found = std::ranges::find(file.accounts, uuid, &Account::uuid);
  return found == file.accounts.end() ? nullptr : &*found;
}

// Null both when no account is active and when the active UUID is not in the list.
const Account* active_account(const AccountsFile& file) {
  return file.active ? find_account(file, *file.active) : nullptr;
}

Result<AccountsStore> load_accounts(const std::filesystem::path& path) {
  auto file = config::load_json_or_default<AccountsFile>(path);
  if (!file) return fail(std::move(file.error()));
  return AccountsStore{path, std::move(*file)};
}

Status save_accounts(const AccountsStore& store) {
  return fs::write_atomic(store.path, json::write_pretty(store.file));
}

Result<Account> accounts_add_offline(AccountsStore& store, std::string_view name) {
  // A name that fails validation returns before the store changes.
  if (auto valid = validate_offline_username(name); !valid) return fail(std::move(valid.error()));
  Account account{AccountKind::Offline, std::string(name), offline_uuid(name)};
  // The same name typed again (same letter case) is the same UUID: the list stays as it is.
  if (find_account(store.file, account.uuid) == nullptr) store.file.accounts.push_back(account);
  // The first account added becomes active; later ones leave the choice alone.
  if (!store.file.active) store.file.active = account.uuid;
  if (auto saved = save_accounts(store); !saved) return fail(std::move(saved.error()));
  return account;
}

// An existing UUID gets its name and kind replaced in place; either way the account becomes the
// active one.
Result<Account> accounts_upsert(AccountsStore& store, const json::Uuid& uuid, std::string_view name) {
  Account account{AccountKind::Microsoft, std::string(name), uuid};
  auto& list = store.file.accounts;
  auto found = std::ranges::find(list, uuid, &Account::uuid);
  if (found != list.end()) {
    *found = account;
  } else {
    list.push_back(account);
  }
  store.file.active = uuid;
  if (auto saved = save_accounts(store); !saved) return fail(std::move(saved.error()));
  return account;
}

Status accounts_set_active(AccountsStore& store, const json::Uuid& uuid) {
  // An unknown UUID is refused without changing or saving the store.
  if (find_account(store.file, uuid) == nullptr) return fail(error::Account{"unknown account " + uuid.to_string()});
  store.file.active = uuid;
  return save_accounts(store);
}

// A UUID not in the list still rewrites the file unchanged.
Status accounts_remove(AccountsStore& store, const json::Uuid& uuid) {
  auto& list = store.file.accounts;
  std::erase_if(list, [&](const Account& a) { return a.uuid == uuid; });
  // Removing the active account makes the first remaining one active: with [A, B] and A active,
  // removing A leaves B active; removing the last leaves none.
  if (store.file.active == uuid) {
    store.file.active = list.empty() ? std::nullopt : std::optional<json::Uuid>(list.front().uuid);
  }
  return save_accounts(store);
}

}  // namespace tess::accounts
