#pragma once
// Where the user's folders are. On Linux they follow the XDG base-directory rules: a variable that is
// unset, empty or not an absolute path is ignored and the folder under the home folder is used instead.
// The environment is passed in so the rules can be checked against any environment.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tess::platform {

using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The environment of this process.
EnvLookup process_env();

// $XDG_DATA_HOME, else ~/.local/share. Also the local application-data folder: Linux has one data home.
std::optional<std::filesystem::path> data_home(const EnvLookup& env);
// $XDG_CACHE_HOME, else ~/.cache.
std::optional<std::filesystem::path> cache_home(const EnvLookup& env);
// $HOME.
std::optional<std::filesystem::path> home_folder(const EnvLookup& env);

// The identifier under which the application keeps its own folders (web view storage, logs).
inline constexpr std::string_view kAppIdentifier = "com.tessaly.launcher";

// The application's own folders, in the order they are removed when the user deletes their data.
struct AppFolders {
  std::optional<std::filesystem::path> data;        // data home / identifier
  std::optional<std::filesystem::path> local_data;  // the same folder on Linux
  std::optional<std::filesystem::path> cache;       // cache home / identifier
  std::optional<std::filesystem::path> logs;        // local data / "logs"
};

AppFolders app_folders(const EnvLookup& env);

}  // namespace tess::platform
