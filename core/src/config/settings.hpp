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
#include "json/json.hpp"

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

// The settings of config.json: defaults when it is missing, when it does not parse (it is then moved aside)
// and for each out-of-range memory value (with one warning); `Io` when the file exists but cannot be read.
// A file without `memoryAuto` gets automatic memory exactly when its maxMemoryMb is 4096: files written
// before the switch existed meant "automatic" by leaving the value at its default.
Result<SettingsStore> load_settings(const std::filesystem::path& path);

// Validates, then replaces the stored settings and writes the file. `InvalidData` leaves both untouched;
// after an `Io` from the write the new settings stay in memory.
Status save_settings(SettingsStore& store, Settings settings);

// Settings from a value sent by the page: the file's keys and defaults, without migration or range reset.
std::expected<Settings, json::JsonError> settings_from_value(const json::Value& value);

// Nothing, or `InvalidData` "{key} must be between 1024 and 32768".
Status check_memory_setting(std::uint32_t mb, std::string_view key);

// Nothing, or the first `InvalidData`: maxMemoryMb, then every set per-mode value in mode-id order.
Status validate_settings(const Settings& settings);

}  // namespace tess::config

template <> struct tess::json::Record<tess::config::ModeSettings> {
  using T = tess::config::ModeSettings;
  static constexpr std::string_view name = "ModeSettings";
  static constexpr auto fields = std::tuple{field("maxMemoryMb", &T::max_memory_mb, Absent::OptionalDefaulted)};
};

template <> struct tess::json::Record<tess::config::Settings> {
  using T = tess::config::Settings;
  static constexpr std::string_view name = "Settings";
  static constexpr auto fields = std::tuple{
      field("memoryAuto", &T::memory_auto, Absent::Defaulted),
      field("maxMemoryMb", &T::max_memory_mb, Absent::Defaulted),
      field("perMode", &T::per_mode, Absent::Defaulted),
      field("modeOrder", &T::mode_order, Absent::Defaulted),
      field("launchAtLogin", &T::launch_at_login, Absent::Defaulted),
      field("closeToTray", &T::close_to_tray, Absent::Defaulted),
      field("discordPresence", &T::discord_presence, Absent::Defaulted)};
};
