#pragma once
// The player's preferences (config.json in the data directory): memory (automatic, one global value or a
// value per mode), the order of the modes and three switches. Loading never fails for bad content: a
// missing file gives the defaults, an unreadable one is moved aside, out-of-range memory values are reset.
// Saving validates first and writes the whole file atomically.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/core_error.hpp"

namespace tess::config {

inline constexpr std::uint32_t kMinMemoryMb = 1024;
inline constexpr std::uint32_t kMaxMemoryMb = 32768;
inline constexpr std::uint32_t kDefaultMemoryMb = 4096;

struct ModeSettings {
  std::optional<std::uint32_t> max_memory_mb;  // none: the mode has no override

  bool operator==(const ModeSettings&) const = default;
};

struct Settings {
  bool memory_auto = true;
  std::uint32_t max_memory_mb = kDefaultMemoryMb;
  std::map<std::string, ModeSettings> per_mode;  // by mode id, in byte order
  std::vector<std::string> mode_order;
  bool launch_at_login = true;
  bool close_to_tray = true;
  bool discord_presence = true;

  bool operator==(const Settings&) const = default;
};

// The loaded settings and the file they came from; saving writes to that file.
struct SettingsStore {
  Settings settings;
  std::filesystem::path path;
};

// Nothing, or `InvalidData` "{key} must be between 1024 and 32768".
Status check_memory_setting(std::uint32_t mb, std::string_view key);

// Nothing, or the first `InvalidData`: maxMemoryMb, then every set per-mode value in mode-id order.
Status validate_settings(const Settings& settings);

}  // namespace tess::config
