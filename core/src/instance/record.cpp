/*
 * Loads, saves and updates the per-mode instance record found through fs::instance_record_file.
 * Every update first reads the record with load_instance_record and then writes the whole record
 * back through save_instance_record, which uses fs::write_atomic. install_status combines the
 * recorded game version with a check that the client jar file exists.
 */
#include "instance/record.hpp"

#include <fmt/format.h>

#include <limits>

#include "fs/data_dir.hpp"
#include "fs/read_file.hpp"
#include "fs/safe_path.hpp"
#include "fs/write_atomic.hpp"
#include "log/log.hpp"
#include "platform/system_facts.hpp"

namespace tess::instance {

Result<std::optional<InstanceRecord>> load_instance_record(const path& data, std::string_view mode_id) {
  Result<path> file = fs::instance_record_file(data, mode_id);
  if (!file) return fail(file.error());
  Result<std::optional<std::string>> bytes = fs::read_file_if_exists(*file);
  if (!bytes) return fail(bytes.error());
  // No file means no record, which is not an error.
  if (!*bytes) return std::optional<InstanceRecord>();
  std::expected<InstanceRecord, json::JsonError> record = json::read_bytes<InstanceRecord>(**bytes);
  if (!record) {
    // A record that fails to parse gives a warning and reads as no record, so callers treat the
    // mode as not installed.
    log::warn("tess_core::instance", "instance record is corrupt, treating the mode as not installed",
              {{"path", file->native()}, {"error", record.error().to_string()}});
    return std::optional<InstanceRecord>();
  }
  return std::optional<InstanceRecord>(std::move(*record));
}

Status save_instance_record(const path& data, std::string_view mode_id, const InstanceRecord& record) {
  Result<path> file = fs::instance_record_file(data, mode_id);
  if (!file) return fail(file.error());
  return fs::write_atomic(*file, json::write_pretty(record));
}

Result<std::uint64_t> instance_playtime(const path& data, std::string_view mode_id) {
  // An id rejected as a path component reads as no play time, not as an error.
  if (!fs::check_path_component(mode_id, "mode id")) return 0;
  Result<std::optional<InstanceRecord>> record = load_instance_record(data, mode_id);
  if (!record) return fail(record.error());
  return *record ? (*record)->playtime_ms : 0;
}

Result<std::uint64_t> add_playtime(const path& data, std::string_view mode_id, std::uint64_t ms) {
  Result<std::optional<InstanceRecord>> record = load_instance_record(data, mode_id);
  if (!record) return fail(record.error());
  // Play time is only counted for a mode that has a record; none is created here.
  if (!*record) return 0;
  InstanceRecord updated = std::move(**record);
  // Saturates instead of wrapping: with playtime_ms at max minus 9 and ms 25, room is 9 and the
  // total stops at the maximum.
  const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - updated.playtime_ms;
  updated.playtime_ms += std::min(ms, room);
  if (Status saved = save_instance_record(data, mode_id, updated); !saved) return fail(saved.error());
  return updated.playtime_ms;
}

Status mark_installed(const path& data, std::string_view mode_id, std::string_view version) {
  Result<std::optional<InstanceRecord>> old = load_instance_record(data, mode_id);
  if (!old) return fail(old.error());
  // installed_at_ms is set to now. Play time carries over from a readable old record; with no
  // record or a corrupt one it starts at 0.
  InstanceRecord record{std::string(version), platform::now_ms(), *old ? (*old)->playtime_ms : 0};
  return save_instance_record(data, mode_id, record);
}

Status remove_instance(const path& data, std::string_view mode_id) {
  Result<path> dir = fs::instance_dir(data, mode_id);
  if (!dir) return fail(dir.error());
  std::error_code ec;
  // remove_all reports no error for a folder that does not exist, which is why a missing instance
  // is not an error.
  std::filesystem::remove_all(*dir, ec);
  if (ec) return fail(io_error(*dir, ec));
  return {};
}

Result<InstallStatus> install_status(const path& data, std::string_view mode_id, std::string_view minecraft) {
  if (!fs::check_path_component(mode_id, "mode id")) return InstallStatus{NotInstalled{}};
  Result<std::optional<InstanceRecord>> record = load_instance_record(data, mode_id);
  if (!record) return fail(record.error());
  if (!*record) return InstallStatus{NotInstalled{}};
  // A record naming another version is reported without touching the file system.
  if ((*record)->minecraft != minecraft) return InstallStatus{UpdateAvailable{(*record)->minecraft}};
  Result<path> jar = fs::client_jar_file(data, minecraft);
  std::error_code ec;
  // A jar path that fails to build and a failed status check both end in NotInstalled.
  if (jar && std::filesystem::is_regular_file(*jar, ec)) return InstallStatus{Ready{}};
  return InstallStatus{NotInstalled{}};
}

}  // namespace tess::instance
