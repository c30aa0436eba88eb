#pragma once
// The data directory and the fixed places in it. Everything the launcher stores lives under one folder,
// "TessLauncher" in the user's data home. Every function here is a pure join that never touches the disk
// (except installed_java_executable); those that take an identifier (a mode id, a game version, a Java
// component) refuse one that is not a plain file name, so no identifier can lead outside its folder.

#include <filesystem>
#include <optional>
#include <string_view>

#include "error/core_error.hpp"
#include "platform/folders.hpp"
#include "platform/platform.hpp"

namespace tess::fs {

using std::filesystem::path;

inline constexpr std::string_view kDataDirName = "TessLauncher";

// The data directory in the data home of the given environment, or none when there is no data home.
std::optional<path> default_data_dir(const platform::EnvLookup& env);
std::optional<path> default_data_dir();

// Readies the data directory at start: creates it when missing (`Io` naming it when that fails) and keeps
// it private, the folder readable by its owner only and the files directly in it (config.json,
// accounts.json, secrets.bin, running.json) readable and writable by their owner only, whatever an earlier
// version or the umask left; links are left alone. Temporary files left there by an interrupted write are
// removed. A right that cannot be taken away is only a warning.
Status prepare_data_dir(const path& data);

path config_file(const path& data);        // config.json
path accounts_file(const path& data);      // accounts.json
path secrets_file(const path& data);       // secrets.bin
path running_file(const path& data);       // running.json
path modes_cache_file(const path& data);   // cache/modes.json
path art_cache_dir(const path& data);      // cache/art
path modrinth_cache_dir(const path& data); // cache/modrinth
path shared_options_file(const path& data);// shared/options.txt
path java_runtimes_dir(const path& data);  // shared/java
path assets_dir(const path& data);         // shared/assets
path libraries_dir(const path& data);      // shared/libraries
path versions_dir(const path& data);       // shared/versions
path instances_dir(const path& data);      // instances

Result<path> java_runtime_dir(const path& data, std::string_view component);  // shared/java/<component>
Result<path> version_dir(const path& data, std::string_view version);         // shared/versions/<v>
Result<path> version_json_file(const path& data, std::string_view version);   // shared/versions/<v>/<v>.json
Result<path> client_jar_file(const path& data, std::string_view version);     // shared/versions/<v>/<v>.jar

Result<path> instance_dir(const path& data, std::string_view mode_id);          // instances/<mode id>
Result<path> instance_record_file(const path& data, std::string_view mode_id);  // .../instance.json
Result<path> instance_mods_dir(const path& data, std::string_view mode_id);     // .../mods
Result<path> player_mods_file(const path& data, std::string_view mode_id);      // .../mods.json
Result<path> mods_lock_file(const path& data, std::string_view mode_id);        // .../mods.lock.json
Result<path> mods_pending_file(const path& data, std::string_view mode_id);     // .../mods.pending

// Whether a path relative to an instance folder names one of the four files above, or something below
// such a name, in any spelling a file system may take for it: letters of either case, "." parts, trailing
// dots and spaces (which Windows drops), the short names Windows gives long ones (MODS~1.JSO), and names
// with characters outside ASCII that a volume's case folding may take for one ("mod\u017f.json").
bool is_instance_own_file(const path& relative);

// The Java executable of an installed runtime: the runtime's ".version" marker must hold something other
// than white space and the executable must exist as a file; none otherwise (an unsafe component included).
std::optional<path> installed_java_executable(const path& data, std::string_view component,
                                              const platform::Platform& platform);

}  // namespace tess::fs
