#pragma once
// Marker files: small text files whose content vouches for a completed step (the asset index's SHA-1
// beside the index, a Java runtime's build name in its folder). They are written whole with write_atomic
// and read back trimmed, so a line end added by hand still matches. Later runs trust a marker without
// looking at the files it vouches for, so those files reach the disk before the marker is written.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "error/core_error.hpp"

namespace tess::install {

// The file's text with leading and trailing Unicode white space removed; none when the file cannot be read
// or is not UTF-8.
std::optional<std::string> read_marker_text(const std::filesystem::path& file);

// Pushes everything written on the volume of `covered` (the folder of the files the marker vouches for) to
// the disk, then writes the marker: a power loss cannot leave a marker that vouches for emptied files.
Status write_marker(const std::filesystem::path& file, std::string_view text, const std::filesystem::path& covered);

}  // namespace tess::install
