#include "fs/write_atomic.hpp"

#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/files.hpp"

namespace tess::fs {

namespace {

// One mutex per path being written, alive only while someone writes that path. Concurrent writers of one
// path would otherwise truncate each other's temporary file, so this table is necessarily shared by the
// whole process.
class PathTurns {
  struct Entry {
    std::mutex mutex;
    int users = 0;
  };

 public:
  class Turn {
   public:
    Turn(PathTurns& owner, std::string key) : owner_(owner), key_(std::move(key)) {
      entry_ = &owner_.enter(key_);
      entry_->mutex.lock();
    }
    ~Turn() {
      entry_->mutex.unlock();
      owner_.leave(key_);
    }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

   private:
    PathTurns& owner_;
    std::string key_;
    Entry* entry_;
  };

  static PathTurns& process() {
    static PathTurns turns;
    return turns;
  }

 private:
  Entry& enter(const std::string& key) {
    std::lock_guard guard(lock_);
    Entry& e = entries_[key];  // nodes of an unordered_map stay put, so the reference outlives rehashing
    ++e.users;
    return e;
  }

  void leave(const std::string& key) {
    std::lock_guard guard(lock_);
    auto it = entries_.find(key);
    if (--it->second.users == 0) entries_.erase(it);
  }

  std::mutex lock_;
  std::unordered_map<std::string, Entry> entries_;
};

std::string turn_key(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(path, ec);
  return (ec ? path : abs).lexically_normal().native();
}

}  // namespace

Status write_atomic(const std::filesystem::path& path, std::string_view bytes) {
  return write_atomic(path, [bytes](const platform::WriteBytes& write) { return write(bytes); });
}

Status write_atomic(const std::filesystem::path& path, const platform::FileContent& content) {
  PathTurns::Turn turn(PathTurns::process(), turn_key(path));

  const std::filesystem::path parent = path.parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) return fail(io_error(parent, ec));
  }
  std::filesystem::path temp = path;
  temp += ".part";
  return platform::replace_file_durably(path, temp, content);
}

Status write_atomic_blocking(rt::ThreadPool& blocking, std::filesystem::path path, std::string bytes) {
  std::expected<Status, rt::JoinError> done =
      blocking.spawn([path = std::move(path), bytes = std::move(bytes)] { return write_atomic(path, bytes); }).join();
  if (!done) return fail(io_error_kind("", done.error().message));
  return *done;
}

}  // namespace tess::fs
