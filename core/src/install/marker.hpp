#pragma once
// Marker files: small text files whose content vouches for a completed step (the asset index's SHA-1
// beside the index, a Java runtime's build name in its folder). They are written whole with write_atomic
// and read back trimmed, so a line end added by hand still matches.

#include <filesystem>
#include <optional>
#include <string>

namespace tess::install {

// The file's text with leading and trailing Unicode white space removed; none when the file cannot be read
// or is not UTF-8.
std::optional<std::string> read_marker_text(const std::filesystem::path& file);

}  // namespace tess::install
