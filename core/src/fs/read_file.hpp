#pragma once
// Reading a whole file, with failures as `Io` naming the file.

#include <filesystem>
#include <optional>
#include <string>

#include "error/core_error.hpp"

namespace tess::fs {

// The file's bytes; `Io` when it cannot be opened or read (a missing file included).
Result<std::string> read_file(const std::filesystem::path& path);

// The file's bytes, none when the file does not exist, `Io` for any other failure.
Result<std::optional<std::string>> read_file_if_exists(const std::filesystem::path& path);

// For files that outside hands may have put in place: the bytes of a regular file (links followed).
// Anything else under the name (a folder, a named pipe, a device) is `Io` "not a regular file" and is
// never opened, so reading never waits on a pipe that nobody writes.
Result<std::string> read_regular_file(const std::filesystem::path& path);
// The same, none when nothing has the name.
Result<std::optional<std::string>> read_regular_file_if_exists(const std::filesystem::path& path);

}  // namespace tess::fs
