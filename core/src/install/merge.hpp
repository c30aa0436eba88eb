#pragma once
// The Fabric loader joins the game: the loader profile's main class, arguments and libraries are merged
// into the vanilla launch description. Loader libraries are named by Maven coordinates
// (group:artifact:version[:classifier]); the rules here turn them into repository paths and into the
// version-independent folder of a library, by which the loader's jars replace the game's own copies.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "error/core_error.hpp"
#include "install/fabric_records.hpp"
#include "install/launch_description.hpp"

namespace tess::install {

// The piece of the coordinate, or `InvalidData` "invalid maven coordinate: {coordinate}" when it is absent,
// empty, holds "/" or "\", or is "..".
Result<std::string> maven_coordinate_part(std::optional<std::string_view> part, std::string_view coordinate);

// "org.ow2.asm:asm:9.7" -> "org/ow2/asm/asm/9.7/asm-9.7.jar"; a fourth piece is the classifier
// ("-<classifier>" before ".jar"), further pieces are ignored.
Result<std::string> maven_path(std::string_view coordinate);

// "org.ow2.asm:asm:9.7" -> "org/ow2/asm/asm": the library whatever its version.
Result<std::string> maven_library_key(std::string_view coordinate);

// Takes the profile's id and main class, puts the loader's jars (under shared/libraries of `data`) first
// on the class path and drops every vanilla jar lying under the folder of a loader library, then appends
// the loader's game and JVM arguments as unconditional ones. `inheritsFrom` and the libraries' addresses
// and hashes play no part. A bad coordinate fails the merge with `InvalidData`.
Result<PreparedVersion> merge_loader_profile(PreparedVersion prepared, const FabricProfile& profile,
                                             const std::filesystem::path& data);

}  // namespace tess::install
