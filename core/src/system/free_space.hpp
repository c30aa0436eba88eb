#pragma once
// The free space of the disk that will receive a path, so an install can check it has room before it
// downloads.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tess::system {

// Free MiB (bytes / 2^20, rounded down) of the volume that holds `path` or, when `path` does not exist yet,
// of its nearest existing ancestor; none when no ancestor exists or the system does not answer.
std::optional<std::uint64_t> free_space_mb(const std::filesystem::path& path);

}  // namespace tess::system
