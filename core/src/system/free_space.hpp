#pragma once
// The free space of the disk that will receive a path, so an install can check it has room before it
// downloads.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace tess::system {

// Bytes available to the current user on the volume holding an existing path; none when the system does
// not say (platform::free_space_bytes, or a stand-in in tests).
using FreeBytesProbe = std::function<std::optional<std::uint64_t>(const std::filesystem::path&)>;

// Free MiB (bytes / 2^20, rounded down) of the volume that holds `path` or, when `path` does not exist yet,
// of its nearest existing ancestor; none when no ancestor exists or the system does not answer.
std::optional<std::uint64_t> free_space_mb(const std::filesystem::path& path);
// The same, asking `probe` about the existing path it finds.
std::optional<std::uint64_t> free_space_mb(const std::filesystem::path& path, const FreeBytesProbe& probe);

}  // namespace tess::system
