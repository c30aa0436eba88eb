/*
 * Reads marker text back trimmed of surrounding white space, and writes a marker only after
 * flushing the volume of the files it covers.
 */
#include "install/marker.hpp"

#include "fs/read_file.hpp"
#include "fs/write_atomic.hpp"
#include "json/detail/utf8.hpp"
#include "platform/files.hpp"

namespace tess::install {

namespace {

// The code points of the Unicode White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

std::optional<std::string> read_marker_text(const std::filesystem::path& file) {
  Result<std::string> bytes = fs::read_file(file);
  if (!bytes || !json::detail::valid_utf8(*bytes)) return std::nullopt;
  const std::string_view text = *bytes;
  // begin starts past the end and end at zero. A file holding only white space leaves begin >= end
  // and yields an empty string. Otherwise begin is the first non-space code point and end lies
  // just past the last one.
  std::size_t begin = text.size();
  std::size_t end = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    if (!is_white_space(json::detail::next_code_point(text, at))) {
      begin = std::min(begin, start);
      end = at;
    }
  }
  if (begin >= end) return std::string();
  return std::string(text.substr(begin, end - begin));
}

Status write_marker(const std::filesystem::path& file, std::string_view text, const std::filesystem::path& covered) {
  if (Status flushed = platform::flush_volume(covered); !flushed) return flushed;
  return fs::write_atomic(file, text);
}

}  // namespace tess::install
