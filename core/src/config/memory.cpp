/*
 * Derives the machine's memory budget from its physical memory and picks one mode's heap from the
 * settings, clamping each result into 1024..=max_mb.
 */
#include "config/memory.hpp"

#include <algorithm>

#include "platform/system_facts.hpp"

namespace tess::config {

namespace {

constexpr std::uint32_t kMinHeapMb = 1024;
constexpr std::uint32_t kMaxOfferedMb = 16384;
constexpr std::uint64_t kMinReserveMb = 2048;

}  // namespace

// max, then min: a value below 1024 rises to 1024 and one above max_mb falls to it.
// `memory_budget_for` never gives a max_mb below 1024.
std::uint32_t MemoryBudget::clamp_memory_mb(std::uint32_t mb) const {
  return std::min(std::max(mb, kMinHeapMb), max_mb);
}

std::uint32_t MemoryBudget::clamp_recommended_memory_mb(std::uint32_t mb) const { return clamp_memory_mb(mb); }

MemoryBudget memory_budget_for(std::optional<std::uint64_t> total_bytes) {
  // Memory that is unknown or under 1 MiB gives a total of 0 and the full 16384 offered.
  if (!total_bytes || *total_bytes < (std::uint64_t{1} << 20)) return MemoryBudget{0, kMaxOfferedMb};
  const std::uint64_t total_mb = *total_bytes >> 20;
  // For 16 GiB: total 16384, reserve max(4096, 2048) = 4096, offered 12288. For 6 GiB: reserve
  // 2048, so 6144 − 2048 = 4096.
  const std::uint64_t reserve = std::max(*total_bytes >> 22, kMinReserveMb);
  std::uint64_t available = total_mb > reserve ? total_mb - reserve : 0;
  // Rounds down to a multiple of 512; for example, 5900 becomes 5632.
  available -= available % 512;
  const std::uint64_t offered = std::clamp<std::uint64_t>(available, kMinHeapMb, kMaxOfferedMb);
  return MemoryBudget{total_mb, static_cast<std::uint32_t>(offered)};
}

MemoryBudget system_memory() { return memory_budget_for(platform::physical_memory_bytes()); }

std::uint32_t effective_memory_mb(const Settings& settings, std::string_view mode_id, std::uint32_t recommended_mb,
                                  const MemoryBudget& budget) {
  auto own = settings.per_mode.find(std::string(mode_id));
  // A mode entry without a value falls through to the global rules.
  if (own != settings.per_mode.end() && own->second.max_memory_mb) {
    return budget.clamp_memory_mb(*own->second.max_memory_mb);
  }
  if (settings.memory_auto) return budget.clamp_recommended_memory_mb(recommended_mb);
  return budget.clamp_memory_mb(settings.max_memory_mb);
}

}  // namespace tess::config
