#include "fs/write_atomic.hpp"

#include "fs/temporary.hpp"

namespace tess::fs {

Status write_atomic(const std::filesystem::path& path, std::string_view bytes) {
  return write_atomic(path, [bytes](const platform::WriteBytes& write) { return write(bytes); });
}

Status write_atomic(const std::filesystem::path& path, const platform::FileContent& content) {
  const std::filesystem::path parent = path.parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) return fail(io_error(parent, ec));
    // What a killed write left in the folder goes with the next write there (a listing of a small folder,
    // next to the flush that every write costs).
    remove_stale_temporaries(parent);
  }
  const TemporaryName temp(path);
  return platform::replace_file_durably(path, temp.path(), content);
}

Status write_atomic_blocking(rt::ThreadPool& blocking, std::filesystem::path path, std::string bytes) {
  std::expected<Status, rt::JoinError> done =
      blocking.spawn([path = std::move(path), bytes = std::move(bytes)] { return write_atomic(path, bytes); }).join();
  if (!done) return fail(io_error_kind("", done.error().message));
  return *done;
}

}  // namespace tess::fs
