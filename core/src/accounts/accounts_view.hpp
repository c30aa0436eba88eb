#pragma once
// The accounts as the page sees them: the list in file order and the active account, given only when it
// names a listed account. An account's page form is the Account record written compactly.

#include <optional>
#include <vector>

#include "accounts/records.hpp"
#include "json/json.hpp"

namespace tess::accounts {

struct AccountsView {
  std::optional<json::Uuid> active;
  std::vector<Account> accounts;

  friend bool operator==(const AccountsView&, const AccountsView&) = default;
};

AccountsView accounts_view(const AccountsFile& file);

}  // namespace tess::accounts

template <> struct tess::json::Record<tess::accounts::AccountsView> {
  using T = tess::accounts::AccountsView;
  static constexpr std::string_view name = "AccountsView";
  static constexpr auto fields = std::tuple{field("active", &T::active, Absent::Optional),
                                            field("accounts", &T::accounts, Absent::Required)};
};
