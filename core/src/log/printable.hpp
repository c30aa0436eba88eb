#pragma once
// The text of a record as it goes into a log: one line of valid UTF-8 of bounded length, whatever values
// were set into it, so no value (an address a page made, a peer's error text) can start a record of its
// own, move the terminal's cursor or reorder what a reader sees, and no single record can fill the log.

#include <cstddef>
#include <string>
#include <string_view>

namespace tess::log {

// Control characters (C0, DEL, C1), the line and paragraph separators and the format characters (marks
// that reorder text, zero-width spaces and joiners, tags: all of Unicode's category Cf, which a reader
// never sees) are written as escapes: "\n", "\r", "\t", else
// "\u{1b}"; a backslash is doubled, so no escape can be taken for text that was there; a byte that is not
// part of UTF-8 is written "\x9b". Past `cap` bytes of that form the text is cut before the escape or
// character that would pass it, and " … (N more bytes)" says how much of the text was left out.
std::string printable(std::string_view text, std::size_t cap);

}  // namespace tess::log
