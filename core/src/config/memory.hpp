#pragma once
// How much memory the game may get: the machine's budget (its memory and the largest heap offered) and the
// rule that turns the settings into the heap of one mode.

#include <cstdint>
#include <optional>
#include <string_view>

#include "config/settings.hpp"

namespace tess::config {

struct MemoryBudget {
  std::uint64_t total_mb = 0;    // the machine's physical memory
  std::uint32_t max_mb = 16384;  // the largest heap offered, always within 1024..=16384

  // Both limit a value to 1024..=max_mb: the first serves stored values, the second a mode's recommendation.
  std::uint32_t clamp_memory_mb(std::uint32_t mb) const;
  std::uint32_t clamp_recommended_memory_mb(std::uint32_t mb) const;

  bool operator==(const MemoryBudget&) const = default;
};

// The budget of a machine with `total_bytes` of memory (none when unknown): a quarter of the memory, and
// at least 2048 MiB, stays for the system; the rest, in steps of 512 MiB, is offered within 1024..=16384.
MemoryBudget memory_budget_for(std::optional<std::uint64_t> total_bytes);

// The budget of this machine.
MemoryBudget system_memory();

// The heap for a mode: its own value, else its recommended memory when memory is automatic, else the global
// value; limited to 1024..=budget.max_mb.
std::uint32_t effective_memory_mb(const Settings& settings, std::string_view mode_id, std::uint32_t recommended_mb,
                                  const MemoryBudget& budget);

}  // namespace tess::config
