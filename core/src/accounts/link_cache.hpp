#pragma once
// What the network account link remembers per Microsoft account, so the page may ask as often as it likes:
// the launcher session that reads the profile, the answer that the player is no member of the network,
// and failures with their back-off. Entries live as long as the launcher state; every instant comes from
// the monotonic clock.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "error/core_error.hpp"
#include "json/json.hpp"

namespace tess::accounts {

using Instant = std::chrono::steady_clock::time_point;

struct CachedNone {};
struct CachedSession {
  std::string token;
  Instant valid_until;
};
struct CachedNotMember {
  Instant valid_until;
};
using CachedLink = std::variant<CachedNone, CachedSession, CachedNotMember>;

struct AccountLinkEntry {
  // Held across the cache check and the whole handshake, so one account opens one session at a time.
  std::mutex mutex;
  CachedLink cached;
  std::optional<Instant> backoff_until;
  std::uint32_t failures = 0;
};

// The entries of every account, created on first use.
class AccountLinks {
 public:
  std::shared_ptr<AccountLinkEntry> entry(const json::Uuid& account);
  // Drops what is remembered of the account (a removed account leaves no session, marker or back-off to a
  // later one of the same UUID); nothing happens when there is nothing.
  void forget(const json::Uuid& account);

 private:
  std::mutex mutex_;
  json::UuidMap<std::shared_ptr<AccountLinkEntry>> entries_;
};

// The answer of the cache, the entry locked: a valid session's token, the no-member marker, or nothing
// (a handshake is due).
struct CachedAnswer {
  enum class Kind { Handshake, NotMember, Session } kind = Kind::Handshake;
  std::string token;
};

// Fails with Unreachable "compte Tessaly : nouvel essai dans {n} s" while a back-off runs; the back-off
// hides whatever is cached.
Result<CachedAnswer> cached_account_link(const AccountLinkEntry& entry, Instant now);

// Forgets what is cached, counts a failure and starts the back-off: 120 s doubling per failure, at most
// 1800 s.
void record_link_failure(AccountLinkEntry& entry, Instant now);

}  // namespace tess::accounts
