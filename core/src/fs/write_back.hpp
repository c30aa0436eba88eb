#pragma once
// A head start for the disk: the files handed to a WriteBack have their write-back started on a thread of
// its own, without waiting for it to end, so that a later flush of the volume (install/marker.hpp) finds
// little left to write. Starting it can itself take a while on a busy disk (blocks are allocated, writes
// queued), which is why the writer never waits for it. When the disk cannot keep up and many files wait, a
// new one goes without a head start, so the open descriptors stay few; the flush writes it all the same.
// Once its token is cancelled, nothing waits for the disk: the files still queued go without a head start
// and the call under way ends on its own.

#include <functional>
#include <memory>
#include <thread>

#include "rt/cancel.hpp"

namespace tess::fs {

class WriteBack {
 public:
  // Starts the write-back of an open file; only tests give another (a disk that takes its time).
  using Starter = std::function<void(int fd)>;

  explicit WriteBack(rt::CancelToken cancel);
  WriteBack(rt::CancelToken cancel, Starter starter);
  WriteBack(const WriteBack&) = delete;
  WriteBack& operator=(const WriteBack&) = delete;
  // Returns once every file handed over has had its write-back started, or at once when the token is
  // cancelled (before or during the wait): the files still queued are then closed without one.
  ~WriteBack();

  // Takes an open descriptor of a written file and closes it once its write-back has started.
  void start(int fd);

 private:
  struct Queue;  // shared with the thread, which outlives an abandoned WriteBack until its call returns

  // Starts the thread with the first file; false when it cannot be started.
  bool running();

  rt::CancelToken cancel_;
  Starter starter_;
  std::shared_ptr<Queue> queue_;
  std::thread thread_;
};

}  // namespace tess::fs
