#include "fs/write_back.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "support/patience.hpp"

namespace tess::fs {
namespace {

using namespace std::chrono_literals;

// A disk that takes its time: each write-back it is asked to start waits until the disk is let go.
class SlowDisk {
 public:
  WriteBack::Starter starter(const std::shared_ptr<SlowDisk>& self) {
    return [self](int) {
      std::unique_lock guard(self->lock_);
      ++self->started_;
      self->changed_.notify_all();
      self->changed_.wait(guard, [&] { return self->free_; });
    };
  }
  void let_go() {
    std::lock_guard guard(lock_);
    free_ = true;
    changed_.notify_all();
  }
  bool wait_started(int n) {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, test::kPatience, [&] { return started_ >= n; });
  }
  int started() {
    std::lock_guard guard(lock_);
    return started_;
  }
  bool free() {
    std::lock_guard guard(lock_);
    return free_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  int started_ = 0;
  bool free_ = false;
};

// A pipe stands for a written file: the writer closing its end shows at the other at once.
struct Pipe {
  std::array<int, 2> ends{-1, -1};
  Pipe() { EXPECT_EQ(::pipe2(ends.data(), O_CLOEXEC), 0); }
  ~Pipe() { ::close(ends[0]); }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  int hand_over() { return std::exchange(ends[1], -1); }
  bool closed_within(std::chrono::milliseconds limit) const {
    pollfd p{ends[0], POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(limit.count())) == 1 && (p.revents & POLLHUP) != 0;
  }
};

enum class Cancel { Never, Before, WhileWaiting };

TEST(WriteBack, ACancelledWriterLeavesTheDiskAtOnceAndClosesWhatWaits) {
  for (const Cancel when : {Cancel::Never, Cancel::Before, Cancel::WhileWaiting}) {
    SCOPED_TRACE(static_cast<int>(when));
    auto disk = std::make_shared<SlowDisk>();
    rt::CancelToken cancel;
    std::array<Pipe, 5> files;
    {
      // Whatever the writer does, the disk gets going again in the end.
      std::jthread keeper([&](std::stop_token stop) {
        if (when != Cancel::Never) {
          std::mutex m;
          std::unique_lock guard(m);
          std::condition_variable_any().wait_for(guard, stop, test::kPatience, [] { return false; });
        }
        disk->let_go();
      });
      std::jthread canceller;
      {
        WriteBack write_back(cancel, disk->starter(disk));
        for (Pipe& file : files) write_back.start(file.hand_over());
        ASSERT_TRUE(disk->wait_started(1));
        if (when == Cancel::Before) cancel.cancel();
        if (when == Cancel::WhileWaiting) {
          canceller = std::jthread([&] {
            std::this_thread::sleep_for(50ms);
            cancel.cancel();
          });
        }
      }
      if (when == Cancel::Never) {
        EXPECT_EQ(disk->started(), 5);
      } else {
        EXPECT_FALSE(disk->free()) << "the writer waited for the disk";
        EXPECT_EQ(disk->started(), 1);
        EXPECT_FALSE(files[0].closed_within(0ms))
            << "the file under way is the disk's until its call returns";
      }
      for (std::size_t i = 1; i < files.size(); ++i) EXPECT_TRUE(files[i].closed_within(0ms)) << i;
    }
    // The call under way ends on its own once the disk goes on, and closes its file.
    EXPECT_TRUE(files[0].closed_within(test::kPatience));
  }
}

}  // namespace
}  // namespace tess::fs
