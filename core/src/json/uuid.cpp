/*
 * Turns UUID text into 16 bytes, prints the bytes back as lowercase hyphenated text, and hashes
 * them for unordered containers. Uuid::parse accepts bare 32-digit, hyphenated, braced or
 * urn:uuid: text, picks the shape from length and wrapper alone, and passes it to decode. Only
 * when decoding fails does it call reason, which rescans the text to explain the first problem.
 */
#include "json/uuid.hpp"

#include <fmt/format.h>

#include "json/detail/utf8.hpp"

namespace tess::json {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Digits without separators; `hyphens` says where the four hyphens must stand.
bool decode(std::string_view s, bool hyphens, std::array<std::uint8_t, 16>& out) {
  // With hyphens, 16 bytes use 32 digits plus 4 separators, so s must be exactly 36 long (32
  // without); nothing here checks bounds.
  std::size_t at = 0;
  for (std::size_t i = 0; i < 16; ++i) {
    if (hyphens && (at == 8 || at == 13 || at == 18 || at == 23)) {
      if (s[at] != '-') return false;
      ++at;
    }
    const int hi = hex_value(s[at]);
    const int lo = hex_value(s[at + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    at += 2;
  }
  return true;
}

// Why a text that is not a UUID was refused: the first offending character, else the shape.
std::string reason(std::string_view input) {
  if (!detail::valid_utf8(input)) return "non-UTF8 input";
  std::string_view body = input;
  std::size_t offset = 0;
  bool simple = true;
  // offset turns a body index into a 1-based position in the whole input; for example, a bad first
  // digit after `{` is reported at 2.
  if (input.size() >= 2 && input.front() == '{' && input.back() == '}') {
    body = input.substr(1, input.size() - 2);
    offset = 1;
    simple = false;
  } else if (input.starts_with("urn:uuid:")) {
    body = input.substr(9);
    offset = 9;
    simple = false;
  }
  std::size_t hyphens = 0;
  std::array<std::size_t, 4> bounds{};
  for (std::size_t i = 0; i < body.size();) {
    const auto c = static_cast<unsigned char>(body[i]);
    // A non-ASCII lead byte is reported with its whole sequence, which the earlier valid_utf8
    // check guarantees is complete.
    if (c >= 0x80) {
      const std::size_t len = detail::utf8_sequence_length(c);
      return fmt::format("invalid character: found `{}` at {}", body.substr(i, len), i + offset + 1);
    }
    if (c == '-') {
      if (hyphens < 4) bounds[hyphens] = i;
      ++hyphens;
    } else if (hex_value(static_cast<char>(c)) < 0) {
      return fmt::format("invalid character: found `{}` at {}", static_cast<char>(c), i + offset + 1);
    }
    ++i;
  }
  // For example, `abc` yields invalid length: found 3; wrapped text without hyphens goes on to the
  // group count instead.
  if (hyphens == 0 && simple) return fmt::format("invalid length: found {}", input.size());
  if (hyphens != 4) return fmt::format("invalid group count: expected 5, found {}", hyphens + 1);
  constexpr std::array<std::size_t, 5> starts{0, 9, 14, 19, 24};
  constexpr std::array<std::size_t, 5> lengths{8, 4, 4, 4, 12};
  for (std::size_t g = 0; g < 4; ++g) {
    // Each hyphen must stand just before the next group starts: in `1234567-...` the first hyphen
    // is at 7, not 8, so the message is group 0 expected 8, found 7.
    if (bounds[g] != starts[g + 1] - 1) {
      return fmt::format("invalid group length in group {}: expected {}, found {}", g, lengths[g],
                         bounds[g] - starts[g]);
    }
  }
  return fmt::format("invalid group length in group 4: expected 12, found {}", input.size() - starts[4]);
}

}  // namespace

std::expected<Uuid, std::string> Uuid::parse(std::string_view text) {
  std::array<std::uint8_t, 16> bytes{};
  bool ok = false;
  if (text.size() == 32) {
    ok = decode(text, false, bytes);
  } else if (text.size() == 36) {
    ok = decode(text, true, bytes);
  } else if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
    ok = decode(text.substr(1, 36), true, bytes);
  } else if (text.size() == 45 && text.starts_with("urn:uuid:")) {
    ok = decode(text.substr(9), true, bytes);
  }
  if (!ok) return std::unexpected(reason(text));
  return Uuid(bytes);
}

std::string Uuid::to_string() const {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < 16; ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping that parse accepts.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += digits[bytes_[i] >> 4];
    out += digits[bytes_[i] & 0x0f];
  }
  return out;
}

std::size_t UuidHash::operator()(const Uuid& u) const noexcept {
  // The bytes are already uniformly spread for random and name-based UUIDs; fold them (FNV-1a).
  std::uint64_t h = 1469598103934665603ull;
  for (std::uint8_t b : u.bytes()) {
    h ^= b;
    h *= 1099511628211ull;
  }
  // Where size_t is 32 bits, the cast keeps only the low half of the hash.
  return static_cast<std::size_t>(h);
}

}  // namespace tess::json
