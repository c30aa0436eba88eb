#include "fs/write_back.hpp"

#include <unistd.h>

#include <system_error>

#include "platform/files.hpp"

namespace tess::fs {

WriteBack::~WriteBack() {
  {
    std::lock_guard guard(lock_);
    ending_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void WriteBack::start(int fd) {
  bool queued = false;
  {
    std::lock_guard guard(lock_);
    if (files_.size() < kMostWaiting && running()) {
      files_.push_back(fd);
      queued = true;
    }
  }
  if (queued) {
    wake_.notify_one();
  } else {
    ::close(fd);
  }
}

bool WriteBack::running() {
  if (thread_.joinable()) return true;
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    return false;  // the system has no thread to give: the files go without a head start
  }
  return true;
}

void WriteBack::run() {
  for (;;) {
    int fd = -1;
    {
      std::unique_lock guard(lock_);
      wake_.wait(guard, [this] { return ending_ || !files_.empty(); });
      if (files_.empty()) return;
      fd = files_.front();
      files_.pop_front();
    }
    platform::start_write_back(fd);
    ::close(fd);
  }
}

}  // namespace tess::fs
