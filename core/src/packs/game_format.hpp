#pragma once
// The resource pack format of a game version, read from the version.json that its client jar carries. It
// only marks the offered resource packs as suiting the game or not, so failing to learn it never fails a
// listing: the packs are then marked "unknown".

#include <filesystem>
#include <optional>
#include <string_view>

#include "endpoints/endpoints.hpp"
#include "error/core_error.hpp"
#include "net/client.hpp"
#include "packs/pack_meta.hpp"

namespace tess::packs {

// The jar's declared format: none when it has no version.json or that names no resource format. `Io` for
// a jar or entry that cannot be read, `InvalidData` for a jar that is no archive or a version.json that is
// not JSON.
Result<std::optional<PackFormat>> read_game_pack_format(const std::filesystem::path& client_jar);

// Brings the version's client jar in place as an install would (version manifest, else the saved version
// description; then the jar unless already there with its SHA-1), without progress, and reads its format.
// Failures are warnings of the catalog target and give none.
std::optional<PackFormat> game_pack_format(const net::NetContext& ctx, const std::filesystem::path& data_dir,
                                           const endpoints::MojangEndpoints& endpoints, std::string_view version);

}  // namespace tess::packs
