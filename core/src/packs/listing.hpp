#pragma once
// The resource or shader packs that the player's other game folders hold, as the page offers them for
// import: each with its origin, size, icon, description, format and compatibility, whether its game folder
// has it switched on and whether the instance already holds a pack of that name.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "modes/records.hpp"
#include "packs/pack_meta.hpp"
#include "packs/records.hpp"
#include "system/known_folders.hpp"

namespace tess::packs {

// "resourcepacks" or "shaderpacks": where a game folder keeps packs of that kind.
std::string_view kind_folder_name(PackKind kind);

// "data:image/png;base64,..." with standard padded base64.
std::string png_data_url(std::string_view bytes);

// The packs of that kind in the other launchers' game folders, then in the other catalog modes' instances;
// the first pack of each name only; switched-on packs first, otherwise in folder and then name order.
// Never fails: what cannot be read is passed over.
std::vector<PackSource> list_pack_sources(PackKind kind, const system::KnownFolders& folders,
                                          const std::filesystem::path& data_dir, std::span<const modes::GameMode> modes,
                                          std::string_view current_mode_id, std::optional<PackFormat> game_format);

}  // namespace tess::packs
