#pragma once
// Facts the operating system reports about the machine: its memory, the free space of a disk and the time.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tess::platform {

// Total physical memory in bytes, or none when the system does not say.
std::optional<std::uint64_t> physical_memory_bytes();

// Bytes available to the current user on the volume holding `path` (which must exist), or none: the
// volume's free space, less when the user's disk quota there leaves less.
std::optional<std::uint64_t> free_space_bytes(const std::filesystem::path& path);

// The precise system time in milliseconds since 1970-01-01 UTC; 0 for a clock set before 1970.
std::uint64_t now_ms();

}  // namespace tess::platform
