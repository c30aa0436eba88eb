#include "platform/system_facts.hpp"

#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <time.h>

namespace tess::platform {

std::optional<std::uint64_t> physical_memory_bytes() {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.totalram) * info.mem_unit;
}

std::optional<std::uint64_t> free_space_bytes(const std::filesystem::path& path) {
  struct statvfs st {};
  if (statvfs(path.c_str(), &st) != 0) return std::nullopt;
  // f_bavail leaves out the blocks reserved for root, as the space an ordinary user may fill.
  return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
}

std::uint64_t now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  if (ts.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000 + static_cast<std::uint64_t>(ts.tv_nsec) / 1'000'000;
}

}  // namespace tess::platform
