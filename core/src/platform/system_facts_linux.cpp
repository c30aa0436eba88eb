/*
 * Reads facts about the machine on Linux: total memory from sysinfo, disk space from statvfs
 * capped by the user's block quota, and the wall clock. The two-argument free_space_bytes takes
 * the quota lookup as a parameter, and the one-argument overload passes query_user_quota.
 */
#include "platform/system_facts.hpp"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/sysinfo.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "platform/disk_quota_linux.hpp"

namespace tess::platform {

std::optional<std::uint64_t> physical_memory_bytes() {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return std::nullopt;
  // totalram counts units of mem_unit bytes and is widened before the multiply, so 4194304 units
  // of 4096 bytes give 16 GiB.
  return static_cast<std::uint64_t>(info.totalram) * info.mem_unit;
}

bool query_user_quota(int fd, dqblk& quota) {
#ifdef SYS_quotactl_fd
  // A false result, including builds that have no quotactl_fd, reads as no quota limit.
  return ::syscall(SYS_quotactl_fd, fd, QCMD(Q_GETQUOTA, USRQUOTA), ::getuid(), &quota) == 0;
#else
  (void)fd;
  (void)quota;
  return false;
#endif
}

namespace {

// What the user's block quota still allows; none when no hard limit applies (quotas off or no limit set).
std::optional<std::uint64_t> quota_left(int fd, const QuotaQuery& query) {
  dqblk quota{};
  if (!query(fd, quota)) return std::nullopt;
  if ((quota.dqb_valid & QIF_BLIMITS) == 0 || quota.dqb_bhardlimit == 0) return std::nullopt;
  const std::uint64_t limit = static_cast<std::uint64_t>(quota.dqb_bhardlimit) * QIF_DQBLKSIZE;
  // The hard limit is in blocks and usage is in bytes. A 10 MiB limit with 4 MiB used leaves 6
  // MiB, while 12 MiB used gives 0 rather than a wrapped value.
  return limit > quota.dqb_curspace ? limit - quota.dqb_curspace : 0;
}

}  // namespace

std::optional<std::uint64_t> free_space_bytes(const std::filesystem::path& path, const QuotaQuery& query) {
  const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct statvfs st {};
  std::optional<std::uint64_t> free;
  // f_bavail leaves out the blocks reserved for root, as the space an ordinary user may fill.
  if (::fstatvfs(fd, &st) == 0) free = static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
  if (free) {
    if (std::optional<std::uint64_t> quota = quota_left(fd, query)) free = std::min(*free, *quota);
  }
  ::close(fd);
  return free;
}

std::optional<std::uint64_t> free_space_bytes(const std::filesystem::path& path) {
  return free_space_bytes(path, query_user_quota);
}

std::uint64_t now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  if (ts.tv_sec < 0) return 0;
  // For example, 2 s and 345678901 ns give 2345 ms.
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000 + static_cast<std::uint64_t>(ts.tv_nsec) / 1'000'000;
}

}  // namespace tess::platform
