#include "fs/write_back.hpp"

#include <unistd.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <system_error>

#include "platform/files.hpp"

namespace tess::fs {

namespace {
constexpr std::size_t kMostWaiting = 64;
}  // namespace

struct WriteBack::Queue {
  std::mutex lock;
  std::condition_variable_any changed;  // a file came, the writer ends or gives up, or the thread ended
  std::deque<int> files;
  bool ending = false;     // no file comes any more
  bool abandoned = false;  // nobody waits for the thread any more
  bool finished = false;   // the thread is done with every call it made
};

WriteBack::WriteBack(rt::CancelToken cancel) : WriteBack(std::move(cancel), platform::start_write_back) {}

WriteBack::WriteBack(rt::CancelToken cancel, Starter starter)
    : cancel_(std::move(cancel)), starter_(std::move(starter)), queue_(std::make_shared<Queue>()) {}

WriteBack::~WriteBack() {
  if (!thread_.joinable()) return;
  std::unique_lock guard(queue_->lock);
  queue_->ending = true;
  queue_->changed.notify_all();
  const bool drained =
      cancel_.wait_until(guard, queue_->changed, std::chrono::steady_clock::time_point::max(),
                         [this] { return queue_->finished; });
  if (drained) {
    guard.unlock();
    thread_.join();
    return;
  }
  for (int fd : queue_->files) ::close(fd);
  queue_->files.clear();
  queue_->abandoned = true;
  queue_->changed.notify_all();
  guard.unlock();
  thread_.detach();
}

void WriteBack::start(int fd) {
  bool queued = false;
  {
    std::lock_guard guard(queue_->lock);
    if (queue_->files.size() < kMostWaiting && running()) {
      queue_->files.push_back(fd);
      queued = true;
    }
  }
  if (queued) {
    queue_->changed.notify_all();
  } else {
    ::close(fd);
  }
}

bool WriteBack::running() {
  if (thread_.joinable()) return true;
  try {
    // The thread holds what it needs itself: an abandoned writer may be gone before its last call returns.
    thread_ = std::thread([queue = queue_, starter = starter_] {
      for (;;) {
        int fd = -1;
        {
          std::unique_lock guard(queue->lock);
          queue->changed.wait(guard,
                              [&] { return queue->ending || queue->abandoned || !queue->files.empty(); });
          if (queue->abandoned || queue->files.empty()) {
            queue->finished = true;
            queue->changed.notify_all();
            return;
          }
          fd = queue->files.front();
          queue->files.pop_front();
        }
        starter(fd);
        ::close(fd);
      }
    });
  } catch (const std::system_error&) {
    return false;  // the system has no thread to give: the files go without a head start
  }
  return true;
}

}  // namespace tess::fs
