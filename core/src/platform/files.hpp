#pragma once
// Whole-file reads and writes on the operating system. The write is the system half of an atomic file
// write: bytes go to a temporary file, are pushed to the disk, the temporary file is renamed over the
// target and the folder entry is pushed to the disk too, so that after a crash the target holds either its
// old content or the whole new one.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "error/core_error.hpp"

namespace tess::platform {

// Takes the next piece of a file's content; a failure to write it names the temporary file.
using WriteBytes = std::function<Status(std::string_view)>;
// Produces a file's content piece by piece through the writer it is given; its own failure ends the write.
using FileContent = std::function<Status(const WriteBytes& write)>;

// The temporary file is created, never opened when something already has its name (a link included), with
// access for its owner only. Failures name the temporary file (open, write, flush), the target (rename) or
// the folder (its flush), or are those of `content`; after a failure between the creation and the rename
// the temporary file is gone.
Status replace_file_durably(const std::filesystem::path& target, const std::filesystem::path& temp,
                            const FileContent& content);

// Puts a finished file in place of `target` for good: gives it `mode`, pushes its bytes to the disk,
// renames it over `target` and pushes the folder's entry to the disk, so that after a crash `target` is
// the old file or the whole new one with its rights. Failures name the file (its rights, its flush), the
// target (rename) or the folder (its flush).
Status move_into_place_durably(const std::filesystem::path& file, const std::filesystem::path& target,
                               std::filesystem::perms mode);

// Pushes to the disk everything written so far on the volume that holds `folder`: the bytes of its files,
// their names and links alike. Thousands of freshly written files cost one call.
Status flush_volume(const std::filesystem::path& folder);

// Starts pushing the bytes written to the open file `fd` to the disk and returns without waiting for them.
// Only a head start for a later flush: a refusal changes nothing.
void start_write_back(int fd);

// The rights that new files and folders do not get (the system's umask).
using CreationMask = std::uint32_t;

// From now on, every file and folder that this process and the programs it starts create is its owner's
// alone (0600 and 0700 at most), whoever creates it: the launcher, the web engine's processes, the game.
// Gives back the mask in place before, the player's own, for the programs of theirs that the launcher
// starts (their browser, the launcher started anew).
CreationMask keep_new_files_private();

// The file's bytes, or the system's error number.
std::expected<std::string, int> read_whole_file(const std::filesystem::path& path);

// The size of a directory entry itself: a symbolic link counts as the link, not what it points to.
std::optional<std::uint64_t> own_size(const std::filesystem::path& path);

// Whether the file or folder at `path` (the one a symbolic link leads to) belongs to the user this process
// runs as.
bool owned_by_this_user(const std::filesystem::path& path);

}  // namespace tess::platform
