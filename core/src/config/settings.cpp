/*
 * Loads, migrates, repairs, validates and saves the settings file. Loading reads config.json
 * through `load_json_or_default`, then reads it a second time as a raw value to learn whether
 * memoryAuto was written, because the typed read fills that field with its default either way.
 * Out-of-range memory values are then reset, with one combined warning. Saving and validation
 * share `check_memory_setting`, so `save_settings` writes only in-range values.
 */
#include "config/settings.hpp"

#include <fmt/format.h>

#include "config/json_file.hpp"
#include "fs/write_atomic.hpp"
#include "log/log.hpp"

namespace tess::config {

namespace {

bool in_range(std::uint32_t mb) { return mb >= kMinMemoryMb && mb <= kMaxMemoryMb; }

// For example, mode "duel" gives perMode.duel.maxMemoryMb, the key used in both the reset warning
// and the validation error.
std::string per_mode_key(const std::string& mode_id) { return "perMode." + mode_id + ".maxMemoryMb"; }

// Whether config.json, read afresh, is an object that names `memoryAuto` itself.
bool file_sets_memory_auto(const std::filesystem::path& path) {
  Result<std::optional<std::string>> bytes = fs::read_file_if_exists(path);
  if (!bytes || !*bytes) return false;
  std::expected<json::Value, json::JsonError> value = json::read_bytes<json::Value>(**bytes);
  // A missing, unreadable, unparsable or non-object file counts as not naming memoryAuto.
  return value && value->if_object() != nullptr && value->find("memoryAuto") != nullptr;
}

// Out-of-range memory values go back to their default; the names of those reset, in the order met.
std::vector<std::string> reset_out_of_range(Settings& settings) {
  std::vector<std::string> reset;
  if (!in_range(settings.max_memory_mb)) {
    settings.max_memory_mb = kDefaultMemoryMb;
    reset.emplace_back("maxMemoryMb");
  }
  // per_mode is a std::map, so the reset names follow mode-id byte order.
  for (auto& [mode_id, mode] : settings.per_mode) {
    if (mode.max_memory_mb && !in_range(*mode.max_memory_mb)) {
      // Clearing the override lets the mode fall back to the global rules instead of a per-mode
      // default.
      mode.max_memory_mb.reset();
      reset.push_back(per_mode_key(mode_id));
    }
  }
  return reset;
}

}  // namespace

Result<SettingsStore> load_settings(const std::filesystem::path& path) {
  Result<Settings> loaded = load_json_or_default<Settings>(path);
  if (!loaded) return fail(loaded.error());
  Settings settings = std::move(*loaded);

  // Runs before the range reset, so it sees the file's own maxMemoryMb. A file with only 8192 gets
  // memory_auto false and one with 4096 gets true. An out-of-range 99999 gives false, and the
  // reset then sets the value to 4096.
  if (!file_sets_memory_auto(path)) settings.memory_auto = settings.max_memory_mb == kDefaultMemoryMb;

  std::vector<std::string> reset = reset_out_of_range(settings);
  if (!reset.empty()) {
    log::warn("tess_core::config",
              log::formatted("{}: {} out of range, back to default", path.native(), fmt::join(reset, ", ")));
  }
  return SettingsStore{std::move(settings), path};
}

Status save_settings(SettingsStore& store, Settings settings) {
  // Validation comes before the assignment, so an invalid set leaves store.settings as it was.
  if (Status ok = validate_settings(settings); !ok) return ok;
  store.settings = std::move(settings);
  return fs::write_atomic(store.path, json::write_pretty(store.settings));
}

std::expected<Settings, json::JsonError> settings_from_value(const json::Value& value) {
  return json::from_value<Settings>(value);
}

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
