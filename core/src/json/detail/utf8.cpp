/*
 * Checks and decodes UTF-8. valid_utf8 walks a byte string and rejects anything that is not well
 * formed. next_code_point decodes one character at a time, using utf8_sequence_length to learn how
 * many bytes a lead byte announces.
 */
#include "json/detail/utf8.hpp"

namespace tess::json::detail {

bool valid_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    // Runs of ASCII are the common case: take eight bytes at a time while none has the high bit.
    while (i + 8 <= n) {
      std::uint64_t chunk = 0;
      // The eight bytes are assembled by shifts so the read needs no aligned load; the mask tests
      // the high bit of all eight at once.
      for (std::size_t k = 0; k < 8; ++k) chunk |= static_cast<std::uint64_t>(p[i + k]) << (8 * k);
      if (chunk & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= n) break;
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    // cont checks that the k-th following byte exists and is a continuation byte (10xxxxxx).
    auto cont = [&](std::size_t k) { return i + k < n && (p[i + k] & 0xC0) == 0x80; };
    // C0 and C1 could only start overlong two-byte forms, so two-byte leads start at C2.
    if (c >= 0xC2 && c <= 0xDF) {
      if (!cont(1)) return false;
      i += 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      if (i + 1 >= n) return false;
      const unsigned char c1 = p[i + 1];
      // After E0 the second byte must be A0 or more, which rules out overlong three-byte forms;
      // after ED it must be at most 9F, which rules out the surrogates U+D800 to U+DFFF.
      const bool ok1 = c == 0xE0 ? (c1 >= 0xA0 && c1 <= 0xBF)
                                 : c == 0xED ? (c1 >= 0x80 && c1 <= 0x9F) : (c1 & 0xC0) == 0x80;
      if (!ok1 || !cont(2)) return false;
      i += 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
      if (i + 1 >= n) return false;
      const unsigned char c1 = p[i + 1];
      // After F0 the second byte must be at least 90 (no overlong four-byte forms); after F4 it
      // must be at most 8F, so nothing goes above U+10FFFF. Leads F5 and above reach the final
      // else.
      const bool ok1 = c == 0xF0 ? (c1 >= 0x90 && c1 <= 0xBF)
                                 : c == 0xF4 ? (c1 >= 0x80 && c1 <= 0x8F) : (c1 & 0xC0) == 0x80;
      if (!ok1 || !cont(2) || !cont(3)) return false;
      i += 4;
    } else {
      return false;
    }
  }
  return true;
}

std::size_t utf8_sequence_length(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xC0 && lead <= 0xDF) return 2;
  return 1;
}

char32_t next_code_point(std::string_view s, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(s[at]);
  const std::size_t len = utf8_sequence_length(lead);
  // A byte that leads no sequence, or a sequence cut short by the end of the text, is returned as
  // its own value, and one byte is taken.
  if (len == 1 || at + len > s.size()) {
    ++at;
    return lead;
  }
  // The lead keeps 7-len payload bits (mask 0x1F for two bytes, 0x0F for three, 0x07 for four);
  // each following byte then adds its low six bits.
  char32_t cp = lead & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) cp = cp << 6 | (static_cast<unsigned char>(s[at + k]) & 0x3F);
  at += len;
  return cp;
}

}  // namespace tess::json::detail
