#include "log/printable.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>

#include "json/detail/utf8.hpp"

namespace tess::log {

namespace {

bool reorders_or_breaks(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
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
    std::string_view sequence =
        text.substr(at, json::detail::utf8_sequence_length(static_cast<unsigned char>(text[at])));
    std::string escaped;
    if (!json::detail::valid_utf8(sequence)) {
      sequence = text.substr(at, 1);
      escaped = fmt::format("\\x{:02x}", static_cast<unsigned char>(text[at]));
    } else {
      std::size_t end = 0;
      const char32_t c = json::detail::next_code_point(sequence, end);
      if (c == '\\' || reorders_or_breaks(c)) escaped = escape_of(c);
    }
    const std::string_view piece = escaped.empty() ? sequence : std::string_view(escaped);
    if (out.size() + piece.size() > cap) {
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
