/*
 * Asks the kernel, through the cachestat system call over a whole file, how many of the file's
 * cached pages are dirty or under write-back. It uses that count to probe whether fsync in a
 * folder visibly clears such pages. Each query opens the file read-only and closes it again, and
 * any failure turns into an empty optional.
 */
#include "support/page_cache.hpp"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <system_error>

namespace tess::test {

namespace {

// The call and its structures as Linux 6.5 defines them; older system headers do not know them yet.
#ifdef SYS_cachestat
constexpr long kCachestat = SYS_cachestat;
#else
constexpr long kCachestat = 451;
#endif

struct CachestatRange {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;  // to the end of the file
};

struct Cachestat {
  std::uint64_t cached = 0;
  std::uint64_t dirty = 0;
  std::uint64_t writeback = 0;
  std::uint64_t evicted = 0;
  std::uint64_t recently_evicted = 0;
};

std::optional<Cachestat> cachestat(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  CachestatRange range;
  Cachestat stat;
  // The last argument is the flags word, passed as zero.
  const long rc = ::syscall(kCachestat, fd, &range, &stat, 0);
  ::close(fd);
  if (rc != 0) return std::nullopt;
  return stat;
}

}  // namespace

std::optional<std::uint64_t> unwritten_pages(const std::filesystem::path& file) {
  // transform keeps an empty optional empty, so a failed query stays distinct from a count of
  // zero.
  return cachestat(file).transform([](const Cachestat& stat) { return stat.dirty + stat.writeback; });
}

std::optional<std::uint64_t> dirty_pages(const std::filesystem::path& file) {
  return cachestat(file).transform([](const Cachestat& stat) { return stat.dirty; });
}

bool flushes_are_visible(const std::filesystem::path& folder) {
  const std::filesystem::path probe = folder / "page-cache-probe";
  { std::ofstream(probe) << "written, not yet flushed"; }
  const std::optional<std::uint64_t> before = unwritten_pages(probe);
  bool visible = false;
  // With no unwritten pages right after the write, a flush has nothing to show, so the folder
  // counts as not visible.
  if (before && *before > 0) {
    const int fd = ::open(probe.c_str(), O_RDONLY | O_CLOEXEC);
    // Compares the optional with 0, so a failed second query also gives false.
    visible = fd >= 0 && ::fsync(fd) == 0 && unwritten_pages(probe) == 0u;
    if (fd >= 0) ::close(fd);
  }
  // The probe is removed whatever happened, and a removal error is ignored.
  std::error_code ignored;
  std::filesystem::remove(probe, ignored);
  return visible;
}

}  // namespace tess::test
