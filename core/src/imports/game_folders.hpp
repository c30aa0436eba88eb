#pragma once
// The game folders of the player's other launchers (the vanilla launcher, Lunar Client, Prism and the
// like): every folder that plays the role of the game's working directory, with the label of its launcher
// and, for launchers that keep several instances, of the instance. The imports of options, packs and mods
// read from these folders and from this launcher's own instances, and accept a path handed back by the
// page only when it lies in one of them. Everything is a fresh walk of the disk; nothing fails: folders
// that are missing or cannot be read are passed over.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/launcher_locations.hpp"
#include "routines/own_instances.hpp"
#include "system/known_folders.hpp"

namespace tess::imports {

using routines::GameFolder;
using std::filesystem::path;

// The other launchers' game folders in the order of the locations, each path at most once (the first
// keeps its labels).
std::vector<GameFolder> find_other_launchers(const system::KnownFolders& folders,
                                             std::span<const platform::LauncherLocation> locations);
std::vector<GameFolder> find_other_launchers(const system::KnownFolders& folders);

// Every folder an import may read from: each sub-folder of <data>/instances (the current mode's included,
// in listing order), then the other launchers' game folders.
std::vector<path> list_game_folders(const path& data_dir, const system::KnownFolders& folders);

// A directory (links followed); false when that cannot be told.
bool is_folder(const path& folder);

// Appends the folder when it is a directory (a link to one counts) whose path no entry has yet.
void push_game_folder(std::vector<GameFolder>& list, std::string_view launcher, std::optional<std::string> instance,
                      const path& folder);

// For each instance of the folder (in `sorted_subdirectories` order), the first candidate sub-path that is
// a directory ("" is the instance itself), labelled with the instance's name.
void push_instances_folder(std::vector<GameFolder>& list, std::string_view launcher, const path& instances,
                           std::span<const std::string_view> candidates);

// The entries that are directories (links followed), sorted by name bytes; nothing when unreadable.
std::vector<path> sorted_subdirectories(const path& folder);

// The last component as text, invalid sequences replaced; "" when there is none.
std::string folder_name_text(const path& folder);

}  // namespace tess::imports
