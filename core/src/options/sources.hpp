#pragma once
// The options files a mode may start from: options.txt of the other launchers' game folders and of the
// player's other modes, newest first, each with the language it sets; and the copy of one of them into a
// mode's instance, which accepts only a file the launcher offers.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error/core_error.hpp"
#include "modes/records.hpp"
#include "options/records.hpp"
#include "system/known_folders.hpp"

namespace tess::options {

using std::filesystem::path;

// The value of the first line longer than 4 characters that starts with "lang:", trimmed; none without one.
std::optional<std::string> options_language(std::string_view text);

// Appends the file when it is a regular file (links followed) that is not empty; an unreadable file is
// still offered, without language.
void options_source_entry(std::vector<OptionsSource>& list, std::string_view source, std::optional<std::string> profile,
                          const path& file);

// The other launchers' files, then the other catalog modes' files ("Tessaly", the mode's name), each newest
// first, merged newest first; at equal times the other launchers come first. `current_mode_id` only
// excludes that mode.
std::vector<OptionsSource> list_options_sources(const system::KnownFolders& folders, const path& data_dir,
                                                std::span<const modes::GameMode> modes,
                                                std::string_view current_mode_id);

// Writes <instance>/options.txt from `source`, keeping the instance's own pack lists and last server. The
// source must be a file named exactly "options.txt" directly in <data>/shared or in one of the game folders
// an import may read from, else `InvalidData` "{source} is not an options file the launcher offered".
Status copy_options_file(const system::KnownFolders& folders, const path& data_dir, const path& instance,
                         const path& source);

}  // namespace tess::options
