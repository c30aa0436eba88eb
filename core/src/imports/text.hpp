#pragma once
// Text from the file system for the page: bytes that are not UTF-8 are shown, not refused.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tess::imports {

// The bytes as UTF-8, each maximal ill-formed part replaced by one U+FFFD (the usual practice of Unicode
// decoders), so a truncated multi-byte sequence costs one character and never swallows the byte after it.
std::string utf8_lossy(std::string_view bytes);

// The content of a regular file (links followed) when it can be read and is UTF-8; none otherwise.
std::optional<std::string> read_utf8_file(const std::filesystem::path& file);

// The text without leading and trailing white space.
std::string_view trim(std::string_view text);

// The lines of a text file as the game writes them: split at "\n", a "\r" before it dropped; a final line
// break starts no extra line. The views point into `text`.
std::vector<std::string_view> split_lines(std::string_view text);

}  // namespace tess::imports
