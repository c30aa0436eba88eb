#include "accounts/link_cache.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace tess::accounts {

std::shared_ptr<AccountLinkEntry> AccountLinks::entry(const json::Uuid& account) {
  std::lock_guard guard(mutex_);
  auto& slot = entries_[account];
  if (!slot) slot = std::make_shared<AccountLinkEntry>();
  return slot;
}

void AccountLinks::forget(const json::Uuid& account) {
  std::lock_guard guard(mutex_);
  entries_.erase(account);
}

Result<CachedAnswer> cached_account_link(const AccountLinkEntry& entry, Instant now) {
  if (entry.backoff_until && now < *entry.backoff_until) {
    const auto left = std::chrono::duration_cast<std::chrono::seconds>(*entry.backoff_until - now).count();
    return fail(error::Unreachable{fmt::format("compte Tessaly : nouvel essai dans {} s", std::max<long long>(left, 1))});
  }
  if (const auto* marker = std::get_if<CachedNotMember>(&entry.cached); marker && now < marker->valid_until) {
    return CachedAnswer{CachedAnswer::Kind::NotMember, {}};
  }
  if (const auto* session = std::get_if<CachedSession>(&entry.cached); session && now < session->valid_until) {
    return CachedAnswer{CachedAnswer::Kind::Session, session->token};
  }
  return CachedAnswer{};
}

void record_link_failure(AccountLinkEntry& entry, Instant now) {
  constexpr std::uint32_t kLongestDoubling = 4;  // 120 s * 2^4 is past the cap already
  entry.cached = CachedNone{};
  if (entry.failures < std::numeric_limits<std::uint32_t>::max()) ++entry.failures;
  const std::uint32_t doublings = std::min(entry.failures - 1, kLongestDoubling);
  const auto wait = std::min(std::chrono::seconds(120) * (1 << doublings), std::chrono::seconds(1800));
  entry.backoff_until = now + wait;
}

}  // namespace tess::accounts
