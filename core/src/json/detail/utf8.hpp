#pragma once
// UTF-8 checks shared by the reader, the UUID parser and the message texts.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tess::json::detail {

// Well-formed UTF-8 as Unicode defines it: no overlong forms, no surrogates, nothing above U+10FFFF.
bool valid_utf8(std::string_view s);

// Length of the sequence that a lead byte announces (1 for ASCII and for bytes that cannot lead).
std::size_t utf8_sequence_length(unsigned char lead);

// Decodes the character at `at` of valid UTF-8 text and advances `at` past it.
char32_t next_code_point(std::string_view s, std::size_t& at);

}  // namespace tess::json::detail
