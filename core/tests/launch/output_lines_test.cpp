/*
 * Tests LineReader, which splits the bytes read from a file descriptor into lines, and utf8_lossy,
 * which decodes bytes into text. A helper feeds each byte string through a real pipe from another
 * thread, so the reader meets the same end of input as it would with a closed child's output.
 */
#include "launch/output_lines.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

namespace tess::launch {
namespace {

// The lines a reader gives for bytes written to a pipe and then closed.
std::vector<std::string> lines_of(const std::string& bytes) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  // The writer runs on its own thread, so a write larger than the pipe's buffer cannot block
  // before the reader starts draining.
  std::thread writer([&] {
    std::size_t at = 0;
    while (at < bytes.size()) {
      ssize_t n = ::write(fds[1], bytes.data() + at, bytes.size() - at);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    ::close(fds[1]);
  });
  LineReader reader(fds[0]);
  std::vector<std::string> lines;
  while (auto line = reader.next()) lines.push_back(*line);
  // The writer is joined only after the reader reached end of input, which the writer's close of
  // fds[1] causes.
  writer.join();
  ::close(fds[0]);
  return lines;
}

TEST(LineReader, SplitsAtLineFeedsAndDropsLineEnds) {
  EXPECT_EQ(lines_of("a\r\nb\n\n"), (std::vector<std::string>{"a", "b", ""}));
  EXPECT_EQ(lines_of("last without end"), (std::vector<std::string>{"last without end"}));
  // Every carriage return ending a line is dropped, here two of them.
  EXPECT_EQ(lines_of("x\r\r\n"), (std::vector<std::string>{"x"}));
  EXPECT_EQ(lines_of(""), (std::vector<std::string>{}));
}

TEST(LineReader, LongLineIsCutAt64KiB) {
  auto lines = lines_of(std::string(100000, 'z') + "\nnext\n");
  ASSERT_EQ(lines.size(), 3u);
  // 100000 bytes come out as a 65536-byte piece and the remaining 34464 bytes, so the cut loses
  // nothing.
  EXPECT_EQ(lines[0].size(), 65536u);
  EXPECT_EQ(lines[1].size(), 34464u);
  EXPECT_EQ(lines[2], "next");
}

TEST(Utf8Lossy, InvalidSequencesBecomeReplacementCharacters) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "café"},
      {"\xFF", "\uFFFD"},
      {"a\xC3", "a\uFFFD"},
      {"\xE2\x82z", "\uFFFDz"},          // a cut three-byte sequence is one replacement
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},  // a surrogate is not a valid beginning
      {"\xC0\xAF", "\uFFFD\uFFFD"},      // overlong
      {"\xF0\x9F\x98\x80", "\U0001F600"},
      {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_lossy(c.bytes), c.text);
}

}  // namespace
}  // namespace tess::launch
