#include "fs/data_dir.hpp"

#include <algorithm>

#include "fs/read_file.hpp"
#include "fs/safe_path.hpp"

namespace tess::fs {

namespace {

Result<path> under(const path& folder, std::string_view name, std::string_view what) {
  if (Status ok = check_path_component(name, what); !ok) return fail(ok.error());
  return folder / name;
}

Result<path> in_instance(const path& data, std::string_view mode_id, std::string_view file) {
  Result<path> dir = instance_dir(data, mode_id);
  if (dir) *dir /= file;
  return dir;
}

Result<path> in_version(const path& data, std::string_view version, std::string_view extension) {
  Result<path> file = version_dir(data, version);
  if (file) {
    *file /= version;
    *file += extension;
  }
  return file;
}

bool is_blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; });
}

}  // namespace

std::optional<path> default_data_dir(const platform::EnvLookup& env) {
  std::optional<path> home = platform::data_home(env);
  if (!home) return std::nullopt;
  return *home / kDataDirName;
}

std::optional<path> default_data_dir() { return default_data_dir(platform::process_env()); }

path config_file(const path& data) { return data / "config.json"; }
path accounts_file(const path& data) { return data / "accounts.json"; }
path secrets_file(const path& data) { return data / "secrets.bin"; }
path running_file(const path& data) { return data / "running.json"; }
path modes_cache_file(const path& data) { return data / "cache" / "modes.json"; }
path art_cache_dir(const path& data) { return data / "cache" / "art"; }
path modrinth_cache_dir(const path& data) { return data / "cache" / "modrinth"; }
path shared_options_file(const path& data) { return data / "shared" / "options.txt"; }
path java_runtimes_dir(const path& data) { return data / "shared" / "java"; }
path assets_dir(const path& data) { return data / "shared" / "assets"; }
path libraries_dir(const path& data) { return data / "shared" / "libraries"; }
path versions_dir(const path& data) { return data / "shared" / "versions"; }
path instances_dir(const path& data) { return data / "instances"; }

Result<path> java_runtime_dir(const path& data, std::string_view component) {
  return under(java_runtimes_dir(data), component, "Java component");
}

Result<path> version_dir(const path& data, std::string_view version) {
  return under(versions_dir(data), version, "game version");
}

Result<path> version_json_file(const path& data, std::string_view version) {
  return in_version(data, version, ".json");
}

Result<path> client_jar_file(const path& data, std::string_view version) {
  return in_version(data, version, ".jar");
}

Result<path> instance_dir(const path& data, std::string_view mode_id) {
  return under(instances_dir(data), mode_id, "mode id");
}

Result<path> instance_record_file(const path& data, std::string_view mode_id) {
  return in_instance(data, mode_id, "instance.json");
}
Result<path> instance_mods_dir(const path& data, std::string_view mode_id) {
  return in_instance(data, mode_id, "mods");
}
Result<path> player_mods_file(const path& data, std::string_view mode_id) {
  return in_instance(data, mode_id, "mods.json");
}
Result<path> mods_lock_file(const path& data, std::string_view mode_id) {
  return in_instance(data, mode_id, "mods.lock.json");
}
Result<path> mods_pending_file(const path& data, std::string_view mode_id) {
  return in_instance(data, mode_id, "mods.pending");
}

std::optional<path> installed_java_executable(const path& data, std::string_view component,
                                              const platform::Platform& platform) {
  Result<path> runtime = java_runtime_dir(data, component);
  if (!runtime) return std::nullopt;
  Result<std::string> marker = read_file(*runtime / ".version");
  if (!marker || is_blank(*marker)) return std::nullopt;
  path exe = *runtime / platform.java_executable;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(exe, ec)) return std::nullopt;
  return exe;
}

}  // namespace tess::fs
