/*
 * Free MiB for a path, found by walking up to its nearest existing ancestor and asking a probe,
 * the platform's by default.
 */
#include "system/free_space.hpp"

#include "platform/system_facts.hpp"

namespace tess::system {

std::optional<std::uint64_t> free_space_mb(const std::filesystem::path& path) {
  return free_space_mb(path, platform::free_space_bytes);
}

std::optional<std::uint64_t> free_space_mb(const std::filesystem::path& path, const FreeBytesProbe& probe) {
  std::filesystem::path here = path;
  for (;;) {
    std::error_code ec;
    // status with an error code does not throw; an error reads as not existing, so the walk
    // continues upward.
    if (std::filesystem::exists(std::filesystem::status(here, ec))) {
      std::optional<std::uint64_t> bytes = probe(here);
      if (!bytes) return std::nullopt;
      // Shifting by 20 divides by 2^20: 3,221,225,471 bytes give 3071.
      return *bytes >> 20;
    }
    if (!here.has_relative_path()) return std::nullopt;  // the root itself is gone
    std::filesystem::path parent = here.parent_path();
    // A relative single name such as "a" has an empty parent, which ends the walk.
    if (parent.empty() || parent == here) return std::nullopt;
    here = std::move(parent);
  }
}

}  // namespace tess::system
