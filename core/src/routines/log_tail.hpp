#pragma once
// The last lines of the game's error output, kept for the crash summary: a ring of at most 60 lines.

#include <cstddef>
#include <string>
#include <vector>

namespace tess::routines {

class LogTail {
 public:
  static constexpr std::size_t kCapacity = 60;

  LogTail();
  // Appends a line, dropping the oldest one when the tail is full.
  void push(std::string line);
  // Copies of the held lines, oldest first.
  std::vector<std::string> lines() const;

 private:
  std::vector<std::string> ring_;
  std::size_t oldest_ = 0;  // where the oldest line sits once the ring is full
};

}  // namespace tess::routines
