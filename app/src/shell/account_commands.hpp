#pragma once
// The page's account commands: the accounts list, the active account, offline accounts, removal (with the
// account's tokens and its cached network link), the Microsoft device-code sign-in and its cancellation,
// and the account's place on the network. The accounts lock is held across each change and its write of
// accounts.json, and never across a keyring call: the window's own commands read the accounts under that
// lock, and the keyring may wait on the player (a prompt to create or unlock it). Answers are the
// commands' JSON forms.

#include <expected>
#include <string>
#include <string_view>

#include "json/json.hpp"
#include "shell/app.hpp"
#include "shell/command_errors.hpp"

namespace tess::shell {

// {"active": uuid or null (null also when it names no listed account), "accounts": [...]}.
CommandAnswer get_accounts(App& app);
CommandAnswer set_active_account(App& app, const json::Uuid& uuid);
// The name is trimmed of white space first; the answer is the account.
CommandAnswer add_offline_account(App& app, std::string_view username);
// The account leaves accounts.json first; then its tokens leave the secrets store, unless it is an offline
// account, which has none (so no keyring is needed). A secrets failure fails the command with the account
// already removed.
CommandAnswer remove_account(App& app, const json::Uuid& uuid);

// Asks Microsoft for a device code, then (only then) replaces the live attempt with a new one whose poll
// runs on the task pool and reports its outcome as "tess://ms-login". The answer is the code to show.
CommandAnswer begin_microsoft_login(App& app);
CommandAnswer cancel_microsoft_login(App& app);

// "offline", "notMember" or "member" with the network profile; "unknown_account" for an unlisted UUID.
CommandAnswer get_tessaly_account(App& app, const json::Uuid& uuid);

// The text without the Unicode white space at either end.
std::string_view trim_white_space(std::string_view text);

}  // namespace tess::shell
