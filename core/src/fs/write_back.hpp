#pragma once
// A head start for the disk: the files handed to a WriteBack have their write-back started on a thread of
// its own, without waiting for it to end, so that a later flush of the volume (install/marker.hpp) finds
// little left to write. Starting it can itself take a while on a busy disk (blocks are allocated, writes
// queued), which is why the writer never waits for it. When the disk cannot keep up and many files wait, a
// new one goes without a head start, so the open descriptors stay few; the flush writes it all the same.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>

namespace tess::fs {

class WriteBack {
 public:
  WriteBack() = default;
  WriteBack(const WriteBack&) = delete;
  WriteBack& operator=(const WriteBack&) = delete;
  // Returns once every file handed over has had its write-back started.
  ~WriteBack();

  // Takes an open descriptor of a written file and closes it once its write-back has started.
  void start(int fd);

 private:
  // Starts the thread with the first file; false when it cannot be started.
  bool running();
  void run();

  static constexpr std::size_t kMostWaiting = 64;

  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<int> files_;
  bool ending_ = false;
  std::thread thread_;
};

}  // namespace tess::fs
