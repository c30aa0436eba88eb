#pragma once
// Game options an instance starts with. When the player keeps an options.txt in the data directory's shared
// folder, an instance that has none yet gets a copy of it before its game first runs. Every copy of an
// options file into an instance (this seeding and the player's imports) keeps the instance's own resource
// pack lists and last server: those lines never come from the source.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "error/core_error.hpp"
#include "launcher/launcher.hpp"

namespace tess::options {

// The file's bytes as text, every invalid UTF-8 sequence replaced by U+FFFD; `Io` naming the file when it
// cannot be read or is not a regular file (which is never opened).
Result<std::string> read_text_lossy(const std::filesystem::path& path);

// False for the lines a copy keeps from the instance instead of the source: those starting with
// "resourcePacks:", "incompatibleResourcePacks:" or "lastServer:" (case-sensitive).
bool keep_options_line(std::string_view line);

// The text of a copy: the source's lines that `keep_options_line` accepts, then the instance's own lines
// that it refuses, in their orders, each ended by "\n". Lines are split at "\n" with a "\r" before it
// dropped; a final line break starts no extra line.
std::string merge_options_text(std::string_view source, std::optional<std::string_view> instance);

// Writes <instance>/options.txt from `source` as `merge_options_text` describes, atomically. `Io` naming the
// source, or the instance's file, when it cannot be read (so the instance's own lines are never lost); the
// write's error.
Status write_options_copy(const std::filesystem::path& instance, const std::filesystem::path& source);

// Copies shared/options.txt into the instance when that file exists and the instance has no options.txt
// (both following links): true when a copy was written, false when there was nothing to do.
Result<bool> seed_instance_options(const launcher::Launcher& launcher, const std::filesystem::path& instance);

}  // namespace tess::options
