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

}  // namespace tess::fs
