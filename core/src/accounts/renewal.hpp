#pragma once
// The game token renewal: a valid game access token for a signed-in Microsoft account. The stored token
// is reused while more than ten minutes of its life remain; otherwise the stored refresh token buys new
// Microsoft tokens, the Xbox Live chain turns them into a new game session and that replaces the stored
// one. Every renewal of every account runs under the launcher's renewal lock, so two launches of one
// account send one refresh.

#include <cstdint>
#include <string>

#include "accounts/signin_clock.hpp"
#include "error/core_error.hpp"
#include "json/json.hpp"
#include "launcher/launcher.hpp"

namespace tess::accounts {

inline constexpr std::uint64_t kRenewalMarginMs = 600'000;

// The account's game access token, renewed first when it expires within the margin. A failed renewal
// leaves the stored record as it was.
Result<std::string> refresh_microsoft_session(launcher::Launcher& launcher, const json::Uuid& account,
                                              const Clock& clock = system_clock());

}  // namespace tess::accounts
