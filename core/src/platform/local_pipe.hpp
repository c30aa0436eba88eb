#pragma once
// A byte stream to another program on the same machine: a Unix domain socket here, a named pipe on
// Windows. Every wait on it is bounded by a deadline and can be cut short by a wake flag that another
// thread raises, so its owner never blocks past a cancel or a change it must react to.

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "platform/process.hpp"

namespace tess::platform {

// A flag that any thread may raise to wake a pipe wait, and that the waiting side lowers again once it
// has acted on it.
class WakeFlag {
 public:
  WakeFlag();
  void raise() const;
  // Waits until the flag is raised or the deadline passes; true when it is raised.
  bool wait(std::chrono::steady_clock::time_point deadline) const;
  // Lowers the flag; true when it was raised.
  bool lower() const;
  int fd() const { return fd_.get(); }

 private:
  UniqueFd fd_;
};

struct PipeError {
  enum class Kind { Os, TimedOut, Woken };
  Kind kind = Kind::Os;
  std::string text;
};

// What a wait saw; neither means the deadline passed.
struct PipeReady {
  bool readable = false;  // bytes, the end of the stream or a failure wait to be read
  bool woken = false;
};

using PipeDeadline = std::chrono::steady_clock::time_point;

class LocalPipe {
 public:
  // Opens the existing pipe of that name for reading and writing, waiting for the other side to take the
  // connection until the deadline. Only a pipe served by this user is taken: another user's is refused.
  static std::expected<LocalPipe, PipeError> connect(const std::filesystem::path& name, const WakeFlag* wake,
                                                     PipeDeadline deadline);

  PipeReady wait(const WakeFlag* wake, PipeDeadline deadline) const;
  // Reads what has arrived, at most `buffer.size()` bytes, waiting for something until the deadline. 0
  // means the other side closed the pipe.
  std::expected<std::size_t, PipeError> read_some(std::span<char> buffer, const WakeFlag* wake,
                                                  PipeDeadline deadline);
  // Writes every byte, waiting for room until the deadline.
  std::expected<void, PipeError> write_all(std::string_view bytes, const WakeFlag* wake, PipeDeadline deadline);

 private:
  explicit LocalPipe(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

}  // namespace tess::platform
