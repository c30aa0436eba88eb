#pragma once
// The game's output streams cut into lines: read through a small buffer, a line ends at a line feed or
// after 64 KiB, whichever comes first, so a game writing without line breaks cannot make the launcher hold
// more than that at once. Line texts are made valid UTF-8.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tess::launch {

class LineReader {
 public:
  static constexpr std::size_t kBufferSize = 8192;
  static constexpr std::size_t kMaxLine = 65536;

  explicit LineReader(int fd) : fd_(fd) {}

  // The next line without its trailing carriage returns and line feeds; none once the stream is closed
  // or a read fails. A last line without a line feed is still given.
  std::optional<std::string> next();

 private:
  int fd_;
  std::array<char, kBufferSize> buffer_{};
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

// The bytes as UTF-8 text, each invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace tess::launch
