#include "imports/file_time.hpp"

#include <chrono>

namespace tess::imports {

std::uint64_t unix_ms(std::filesystem::file_time_type time) {
  const auto since_epoch = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::file_clock::to_sys(time).time_since_epoch());
  return since_epoch.count() < 0 ? 0 : static_cast<std::uint64_t>(since_epoch.count());
}

}  // namespace tess::imports
