/*
 * Makes arbitrary bytes into one bounded line of valid UTF-8 for the log. It walks the text one
 * UTF-8 sequence at a time and escapes invalid bytes, backslashes, control characters, line
 * separators and format characters. It stops before the first piece that would push the output
 * past the cap, then appends how many input bytes were left out.
 */
#include "log/printable.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "json/detail/utf8.hpp"

namespace tess::log {

namespace {

// The format characters (Unicode's category Cf, as of Unicode 15.1): invisible, they can make a value read
// as another. Among them the marks that reorder text (bidirectional marks, embeddings, overrides and
// isolates), the zero-width spaces and joiners, the byte order mark and the tags.
constexpr std::array<std::pair<char32_t, char32_t>, 21> kFormatCharacters{{
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
    {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x202A, 0x202E},
    {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
}};

bool is_format_character(char32_t c) {
  return std::any_of(kFormatCharacters.begin(), kFormatCharacters.end(),
                     [c](const auto& range) { return c >= range.first && c <= range.second; });
}

bool reorders_or_breaks(char32_t c) {
  // Covers C0 below 0x20 (which includes newline and tab), DEL and C1 from 0x7F to 0x9F, and
  // U+2028 and U+2029.
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || is_format_character(c);
}

std::string escape_of(char32_t c) {
  switch (c) {
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    case '\\':
      return "\\\\";
    default:
      return fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
  }
}

}  // namespace

std::string printable(std::string_view text, std::size_t cap) {
  std::string out;
  out.reserve(std::min(text.size(), cap));
  std::size_t at = 0;
  while (at < text.size()) {
    // The length comes from the lead byte alone. `substr` stops at the end of the text, so a
    // sequence cut short at the end fails the validity check below.
    std::string_view sequence =
        text.substr(at, json::detail::utf8_sequence_length(static_cast<unsigned char>(text[at])));
    std::string escaped;
    if (!json::detail::valid_utf8(sequence)) {
      // Only the bad byte is used up; the byte after it is tried again as a lead byte.
      sequence = text.substr(at, 1);
      escaped = fmt::format("\\x{:02x}", static_cast<unsigned char>(text[at]));
    } else {
      std::size_t end = 0;
      const char32_t c = json::detail::next_code_point(sequence, end);
      if (c == '\\' || reorders_or_breaks(c)) escaped = escape_of(c);
    }
    const std::string_view piece = escaped.empty() ? sequence : std::string_view(escaped);
    // The cap is measured on the output, and an escape is never split. Example with cap 4 and
    // input "ab\ncd" (5 bytes): "ab" then "\\n" fills 4 bytes, "c" would make 5, so 2 bytes are
    // left and the result is "ab\\n … (2 more bytes)".
    if (out.size() + piece.size() > cap) {
      // Counts remaining input bytes, not the escaped form those bytes would have taken.
      const std::size_t left = text.size() - at;
      out += fmt::format(" … ({} more byte{})", left, left == 1 ? "" : "s");
      break;
    }
    out += piece;
    at += sequence.size();
  }
  return out;
}

}  // namespace tess::log
