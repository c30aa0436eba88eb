#pragma once
// The Fabric loader profile of a game and loader version: fetched from the Fabric metadata service (or,
// when that fails, taken from the copy an earlier run saved), saved as a version description under
// shared/versions/<id>/<id>.json, and its libraries downloaded into shared/libraries and verified. Loader
// code is never put on disk unchecked: a library that the profile gives no SHA-1 for is checked against the
// ".sha1" file its Maven repository publishes beside it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "error/core_error.hpp"
#include "install/fabric_records.hpp"
#include "install/progress.hpp"
#include "net/client.hpp"

namespace tess::launcher {
class Launcher;
}

namespace tess::mods {

using std::filesystem::path;

// The text ending in "/" ("" gives "/").
std::string with_trailing_slash(std::string_view text);

// "fabric-loader-<loader>-<game>": the id the service gives the profile of that pair.
std::string fabric_profile_id(std::string_view loader_version, std::string_view game_version);
// shared/versions/<id>/<id>.json; `InvalidData` when the id is not one plain file name.
Result<path> fabric_profile_file(const path& data_dir, std::string_view profile_id);

// The saved profile file's text: keys in byte order, libraries with all four keys (null when none).
std::string fabric_profile_json(const install::FabricProfile& profile);

// The saved profile of that pair: none when the file cannot be read, none after the warning "saved Fabric
// profile is corrupt, ignoring it" (fields path, error) when it does not parse.
std::optional<install::FabricProfile> load_saved_fabric_profile(const path& data_dir, std::string_view game_version,
                                                                std::string_view loader_version);

// The profile of the pair from the service at the launcher's Fabric base, raced against `net`'s token; on any
// failure the saved copy with the warning "Fabric meta unreachable, using the saved profile" (field error),
// else that failure. The profile is then written (also when it came from that file), and its libraries
// downloaded (paths by install::maven_path) with their counts sent to `progress`.
Status prepare_fabric_profile(launcher::Launcher& launcher, const net::NetContext& net, std::string_view game_version,
                              std::string_view loader_version, const install::ProgressSink& progress);

}  // namespace tess::mods
