#pragma once
// Which packs a game folder has switched on: resource packs in the "resourcePacks:" line of its
// options.txt, the shader pack in the Iris settings (config/iris.properties) or in optionsshaders.txt.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tess::packs {

inline constexpr std::string_view kResourcePacksKey = "resourcePacks:";
// Entries of the resource pack list that name a pack file or folder start with this.
inline constexpr std::string_view kPackEntryPrefix = "file/";

// The index of the line holding the resource pack list, or none.
std::optional<std::size_t> resource_packs_line(std::span<const std::string_view> lines);

// The names of the list's "file/" entries, in order; empty when options.txt is unreadable or has no
// readable list.
std::vector<std::string> read_enabled_resource_packs(const std::filesystem::path& game_folder);

// The active shader pack: the first of config/iris.properties (only with "enableShaders=true") and
// optionsshaders.txt that names one other than "OFF".
std::optional<std::string> read_active_shader_pack(const std::filesystem::path& game_folder);

}  // namespace tess::packs
