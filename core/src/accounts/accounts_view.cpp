#include "accounts/accounts_view.hpp"

#include "accounts/accounts_store.hpp"

namespace tess::accounts {

AccountsView accounts_view(const AccountsFile& file) {
  const Account* active = active_account(file);
  return AccountsView{active ? std::optional(active->uuid) : std::nullopt, file.accounts};
}

}  // namespace tess::accounts
