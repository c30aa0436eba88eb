#pragma once
// The command that starts the game: the Java executable, the argument list in its fixed order (heap, text
// encodings, the mode's server, the version's JVM arguments, the logging switch, the main class, the
// version's game arguments) and the working folder. The version's argument templates get their
// "${name}" placeholders filled in one pass; a filled-in value is never read again for placeholders.
// The command holds the player's access token: it must never be logged as a whole.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "build_settings/version.hpp"
#include "error/core_error.hpp"
#include "install/launch_description.hpp"
#include "install/version_records.hpp"
#include "json/uuid.hpp"
#include "modes/records.hpp"
#include "platform/platform.hpp"
#include "platform/process.hpp"
#include "routines/rules.hpp"

namespace tess::launch {

// Who the game runs as.
struct LaunchIdentity {
  std::string name;
  std::string access_token;
  std::string user_type;  // "legacy" offline, "msa" for a Microsoft account
  std::string xuid = "0";
  std::string client_id = "0";
  json::Uuid uuid;
};

inline constexpr std::string_view kLauncherName = "TessLauncher";

struct LaunchRequest {
  std::filesystem::path game_dir;  // instances/<mode id>
  modes::ServerAddress server;
  install::PreparedVersion prepared;  // the program is its Java executable
  std::filesystem::path data_dir;
  LaunchIdentity identity;
  platform::Platform platform;
  std::string launcher_version = std::string(build_settings::launcher_version());
  std::uint32_t heap_mb = 0;
};

struct LaunchCommand {
  std::filesystem::path program;
  std::vector<std::string> arguments;
  std::filesystem::path working_dir;
  std::vector<platform::EnvVar> env_overrides;  // set over the launcher's own environment
  // Arguments the program reads from a file passed to it alone (see `with_argument_file`).
  std::optional<std::string> argument_file;
};

using Placeholders = std::map<std::string, std::string, std::less<>>;

// Creates the natives folder (game folder/natives), then builds the command. `Io` when the natives folder
// cannot be made; `Launch` when a classpath entry holds the classpath separator.
Result<LaunchCommand> build_launch_command(const LaunchRequest& request);

// Java 9 and later read their arguments from a file named after "@": for such a runtime the whole argument
// list moves into a file passed to the game alone, and the command line only names that file, so the
// player's access token is not shown to every local user with the process list. An older runtime (or a
// version that does not say) keeps its command line.
LaunchCommand with_argument_file(LaunchCommand command, std::uint32_t java_major_version);

// The arguments in the form of Java's argument files: one per line, each in double quotes with its
// backslashes, quotes and line breaks escaped.
std::string java_argument_file(const std::vector<std::string>& arguments);

// Plain arguments, and the values of conditional ones whose rules allow them, each with placeholders filled.
std::vector<std::string> expand_arguments(const std::vector<install::Argument>& arguments,
                                          const platform::Platform& platform,
                                          const routines::LaunchFeatures& features, const Placeholders& values);

// Every "${name}" whose name has a value is replaced by it; others stay as they are.
std::string substitute_placeholders(std::string_view text, const Placeholders& values);

// Whether the version joins a server through its own quick-play arguments: some conditional argument has a
// rule that names the "is_quick_play_multiplayer" feature.
bool uses_quick_play_multiplayer(const std::vector<install::Argument>& game_arguments);

}  // namespace tess::launch
