#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tess::platform {

namespace {

// Closes the descriptor and removes the temporary file; the removal's own failure changes nothing.
std::unexpected<CoreError> abandon(int fd, const std::filesystem::path& temp, CoreError error) {
  if (fd >= 0) ::close(fd);
  ::unlink(temp.c_str());
  return fail(std::move(error));
}

// 0 when every byte went out, else the error number.
int write_all(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, std::min<std::size_t>(left, 1u << 30));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return 0;
}

Status flush_folder(const std::filesystem::path& folder) {
  int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return fail(io_error(folder, errno));
  int rc = ::fsync(dfd);
  int err = errno;
  ::close(dfd);
  // Some file systems cannot flush a folder at all; that is no failure of the write.
  if (rc != 0 && err != EINVAL && err != ENOTSUP) return fail(io_error(folder, err));
  return {};
}

}  // namespace

Status replace_file_durably(const std::filesystem::path& target, const std::filesystem::path& temp,
                            const FileContent& content) {
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail(io_error(temp, errno));  // not ours: whatever has the name stays
  const WriteBytes write = [&](std::string_view bytes) -> Status {
    if (int err = write_all(fd, bytes); err != 0) return fail(io_error(temp, err));
    return {};
  };
  if (auto written = content(write); !written) return abandon(fd, temp, std::move(written.error()));
  if (::fsync(fd) != 0) return abandon(fd, temp, io_error(temp, errno));
  if (::rename(temp.c_str(), target.c_str()) != 0) return abandon(fd, temp, io_error(target, errno));
  ::close(fd);
  std::filesystem::path folder = target.parent_path();
  return flush_folder(folder.empty() ? std::filesystem::path(".") : folder);
}

Status move_into_place_durably(const std::filesystem::path& file, const std::filesystem::path& target,
                               std::filesystem::perms mode) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail(io_error(file, errno));
  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0 || ::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    return fail(io_error(file, err));
  }
  ::close(fd);
  if (::rename(file.c_str(), target.c_str()) != 0) return fail(io_error(target, errno));
  const std::filesystem::path folder = target.parent_path();
  return flush_folder(folder.empty() ? std::filesystem::path(".") : folder);
}

Status flush_volume(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(io_error(folder, errno));
  const int rc = ::syncfs(fd);
  const int err = errno;
  ::close(fd);
  if (rc != 0) return fail(io_error(folder, err));
  return {};
}

void start_write_back(int fd) { ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); }

CreationMask keep_new_files_private() { return ::umask(S_IRWXG | S_IRWXO); }

std::expected<std::string, int> read_whole_file(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return std::unexpected(err);
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

std::optional<std::uint64_t> own_size(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

bool owned_by_this_user(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && st.st_uid == ::geteuid();
}

}  // namespace tess::platform
