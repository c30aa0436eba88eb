#pragma once
// File times as the page gets them.

#include <cstdint>
#include <filesystem>

namespace tess::imports {

// Milliseconds since 1970-01-01 UTC; 0 for an earlier time.
std::uint64_t unix_ms(std::filesystem::file_time_type time);

}  // namespace tess::imports
