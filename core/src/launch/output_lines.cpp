/*
 * Cuts a descriptor's output into lines through a buffer kept between calls, so bytes after a line
 * feed wait for the next call, and repairs text into UTF-8. The repair emits one U+FFFD for each
 * lone invalid byte and for each longest valid beginning of a broken sequence.
 */
#include "launch/output_lines.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tess::launch {

std::optional<std::string> LineReader::next() {
  std::string line;
  for (;;) {
    // Refills only once every buffered byte has been used, so bytes left over from the last call
    // are read first.
    if (begin_ == end_) {
      ssize_t n;
      do {
        n = ::read(fd_, buffer_.data(), buffer_.size());
      } while (n < 0 && errno == EINTR);
      // A failed read drops whatever partial line was gathered.
      if (n < 0) return std::nullopt;
      if (n == 0) break;
      begin_ = 0;
      end_ = static_cast<std::size_t>(n);
    }
    // The copy is capped so the line never passes kMaxLine. With 65,000 bytes already held, at
    // most 536 more are taken even when the buffer holds 8,192.
    std::size_t room = kMaxLine - line.size();
    std::size_t take = std::min(end_ - begin_, room);
    const char* start = buffer_.data() + begin_;
    const void* lf = std::memchr(start, '\n', take);
    // A line feed inside the capped span shortens the copy to end just after it, and the rest
    // stays buffered.
    if (lf != nullptr) take = static_cast<std::size_t>(static_cast<const char*>(lf) - start) + 1;
    line.append(start, take);
    begin_ += take;
    if (lf != nullptr || line.size() == kMaxLine) break;
  }
  // This is empty only at end of stream with nothing gathered. A bare line feed is stripped below
  // and comes back as an empty string, not none.
  if (line.empty()) return std::nullopt;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

namespace {

// How many bytes of a well-formed sequence start at `at`, or the length of the longest valid beginning
// (at least 1) as a negative number when the sequence is broken there.
int sequence_at(std::string_view s, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  int len;
  unsigned char lo = 0x80, hi = 0xBF;
  // 0xC0, 0xC1, 0xF5 and above, and lone continuation bytes 0x80–0xBF all fall to the final branch
  // and return -1.
  if (lead >= 0xC2 && lead <= 0xDF) {
    len = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    len = 3;
    // The narrowed second-byte ranges reject overlong forms (after E0 and F0), surrogates (after
    // ED) and code points above U+10FFFF (after F4). The later bytes go back to 0x80–0xBF.
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    len = 4;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return -1;
  }
  for (int i = 1; i < len; ++i) {
    std::size_t pos = at + static_cast<std::size_t>(i);
    // For E2 82 41, the check fails at i = 2, giving -2. Both bytes become one U+FFFD, and 0x41 is
    // read next as its own character.
    if (pos >= s.size()) return -i;
    unsigned char c = byte(pos);
    if (c < lo || c > hi) return -i;
    lo = 0x80;
    hi = 0xBF;
  }
  return len;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    int n = sequence_at(bytes, at);
    if (n > 0) {
      out.append(bytes.substr(at, static_cast<std::size_t>(n)));
      at += static_cast<std::size_t>(n);
    } else {
      out += "\xEF\xBF\xBD";
      at += static_cast<std::size_t>(-n);
    }
  }
  return out;
}

}  // namespace tess::launch
