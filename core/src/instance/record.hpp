#pragma once
// The per-mode instance record (instances/<mode id>/instance.json): which game version is installed, when
// the last install finished and how long the mode has been played. From it the launcher knows whether a
// mode is installed. A corrupt record counts as no record, so the next install simply rewrites it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "error/core_error.hpp"
#include "json/json.hpp"

namespace tess::instance {

struct InstanceRecord {
  std::string minecraft;             // the game version installed
  std::uint64_t installed_at_ms = 0; // when the last successful install finished (ms since 1970)
  std::uint64_t playtime_ms = 0;     // total play time of the mode

  bool operator==(const InstanceRecord&) const = default;
};

struct NotInstalled {
  bool operator==(const NotInstalled&) const = default;
};
struct UpdateAvailable {
  std::string installed;  // the game version of the record
  bool operator==(const UpdateAvailable&) const = default;
};
struct Ready {
  bool operator==(const Ready&) const = default;
};

struct InstallStatus {
  using Variant = std::variant<NotInstalled, UpdateAvailable, Ready>;
  Variant value;
  bool operator==(const InstallStatus&) const = default;
};

using std::filesystem::path;

// The record, none when there is none or it is corrupt (with a warning), `Io` when it cannot be read.
Result<std::optional<InstanceRecord>> load_instance_record(const path& data, std::string_view mode_id);
Status save_instance_record(const path& data, std::string_view mode_id, const InstanceRecord& record);

// Milliseconds played, 0 without a record.
Result<std::uint64_t> instance_playtime(const path& data, std::string_view mode_id);
// Adds to the play time and returns the new total; a mode without a record stays without one (0).
Result<std::uint64_t> add_playtime(const path& data, std::string_view mode_id, std::uint64_t ms);
// Records a finished install of `version` now, keeping the play time.
Status mark_installed(const path& data, std::string_view mode_id, std::string_view version);
// Deletes the mode's instance folder with everything in it; a folder that does not exist is no error.
Status remove_instance(const path& data, std::string_view mode_id);

// Ready when the record names `minecraft` and its client jar exists; UpdateAvailable when the record names
// another version (no file is looked at); NotInstalled otherwise, also for ids that are not a plain name.
Result<InstallStatus> install_status(const path& data, std::string_view mode_id, std::string_view minecraft);

}  // namespace tess::instance

template <> struct tess::json::Record<tess::instance::InstanceRecord> {
  using T = tess::instance::InstanceRecord;
  static constexpr std::string_view name = "InstanceRecord";
  static constexpr auto fields = std::tuple{field("minecraft", &T::minecraft, Absent::Required),
                                            field("installedAtMs", &T::installed_at_ms, Absent::Required),
                                            field("playtimeMs", &T::playtime_ms, Absent::Defaulted)};
};
