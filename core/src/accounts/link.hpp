#pragma once
// The network account link: whether an account of the launcher is offline, a Microsoft account whose
// player the network does not know, or a member, with the member's network profile. The profile is read
// with a launcher session that a handshake on the game vendor's server-join protocol opens: a challenge
// from the network's API, the account's game profile, a join at the session server, then the session.
// Sessions, the no-member answer and failures are remembered per account (see link_cache.hpp).

#include <chrono>

#include "accounts/link_records.hpp"
#include "accounts/records.hpp"
#include "accounts/signin_clock.hpp"
#include "error/core_error.hpp"
#include "launcher/launcher.hpp"

namespace tess::accounts {

// The limit on each request of the link's handshake, from its start to the reply's last byte.
inline constexpr std::chrono::seconds kLinkRequestLimit{5};

// An offline account answers at once. A Microsoft account uses its cached session or marker, or runs the
// handshake; a session the network no longer accepts is replaced once per call.
Result<AccountLink> fetch_tessaly_account(launcher::Launcher& launcher, const Account& account,
                                          const Clock& clock = system_clock());

}  // namespace tess::accounts
