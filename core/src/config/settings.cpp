#include "config/settings.hpp"

#include <fmt/format.h>

namespace tess::config {

namespace {

bool in_range(std::uint32_t mb) { return mb >= kMinMemoryMb && mb <= kMaxMemoryMb; }

std::string per_mode_key(const std::string& mode_id) { return "perMode." + mode_id + ".maxMemoryMb"; }

}  // namespace

Status check_memory_setting(std::uint32_t mb, std::string_view key) {
  if (in_range(mb)) return {};
  return fail(invalid_data(fmt::format("{} must be between {} and {}", key, kMinMemoryMb, kMaxMemoryMb)));
}

Status validate_settings(const Settings& settings) {
  if (Status s = check_memory_setting(settings.max_memory_mb, "maxMemoryMb"); !s) return s;
  for (const auto& [mode_id, mode] : settings.per_mode) {
    if (!mode.max_memory_mb) continue;
    if (Status s = check_memory_setting(*mode.max_memory_mb, per_mode_key(mode_id)); !s) return s;
  }
  return {};
}

}  // namespace tess::config
