/*
 * Turns the end of the game's output and its exit code into a one-line French reason. It prefers
 * the last "Caused by:" line, otherwise the first line that looks like an error, and shortens its
 * class name to the part after the last dot. The result is capped at 300 code points. Without
 * either kind of line, only the exit code is reported. exit_crash_summary decides whether a reason
 * is wanted at all.
 */
#include "launch/crash_summary.hpp"

#include <fmt/format.h>

#include <string_view>

namespace tess::launch {

namespace {

constexpr std::size_t kMaxChars = 300;

// Decodes the code point at `at` of valid UTF-8 and gives its length in bytes.
char32_t code_point_at(std::string_view s, std::size_t at, std::size_t& length) {
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[at + i]); };
  unsigned char lead = b(0);
  if (lead < 0x80) {
    length = 1;
    return lead;
  }
  length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (at + length > s.size()) {
    length = 1;
    return lead;
  }
  char32_t cp = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) cp = (cp << 6) | (b(i) & 0x3F);
  return cp;
}

// Unicode's White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Steps by whole code points. The end stays just past the last non-space code point, so a line
// that is empty or all white space gives an empty view.
std::string_view trim(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t len = 0;
    if (!is_white_space(code_point_at(s, begin, len))) break;
    begin += len;
  }
  std::size_t end = begin;
  for (std::size_t at = begin; at < s.size();) {
    std::size_t len = 0;
    bool white = is_white_space(code_point_at(s, at, len));
    at += len;
    if (!white) end = at;
  }
  return s.substr(begin, end - begin);
}

// Counts code points, not bytes, so valid UTF-8 is never cut inside a character.
std::string first_chars(std::string_view s, std::size_t max) {
  std::size_t at = 0;
  for (std::size_t n = 0; n < max && at < s.size(); ++n) {
    std::size_t len = 0;
    code_point_at(s, at, len);
    at += len;
  }
  return std::string(s.substr(0, at));
}

bool looks_like_error(std::string_view line) {
  return line.starts_with("Error") || line.starts_with("Exception in thread") ||
         line.find("Exception:") != std::string_view::npos || line.find("Error:") != std::string_view::npos;
}

}  // namespace

std::string crash_summary(const std::vector<std::string>& lines, std::optional<std::int32_t> exit_code) {
  constexpr std::string_view kCausedBy = "Caused by:";
  std::optional<std::string_view> caused_by;
  std::optional<std::string_view> error_line;
  for (const auto& raw : lines) {
    std::string_view line = trim(raw);
    if (line.empty()) continue;
    if (line.starts_with(kCausedBy)) {
      // Later "Caused by:" lines overwrite earlier ones, so the deepest cause in a Java trace
      // wins. Error lines only count while no such line has been seen, and the first one is kept.
      caused_by = trim(line.substr(kCausedBy.size()));
    } else if (!error_line && looks_like_error(line)) {
      error_line = line;
    }
  }
  std::optional<std::string_view> cause = caused_by ? caused_by : error_line;
  if (!cause) {
    if (exit_code) return fmt::format("le jeu s'est fermé avec le code {}", *exit_code);
    return "le jeu s'est fermé sans code de sortie";
  }
  std::string_view head = *cause;
  std::string_view message;
  if (std::size_t sep = cause->find(": "); sep != std::string_view::npos) {
    head = cause->substr(0, sep);
    message = cause->substr(sep + 2);
  }
  // The last dot cuts off the package. 'Exception in thread "main"
  // java.lang.IllegalStateException: bad' gives head 'Exception in thread "main"
  // java.lang.IllegalStateException' and short name "IllegalStateException", so the summary is
  // "IllegalStateException: bad".
  std::size_t dot = head.rfind('.');
  std::string_view short_name = dot == std::string_view::npos ? head : head.substr(dot + 1);
  std::string summary = message.empty() ? std::string(short_name) : fmt::format("{}: {}", short_name, message);
  return first_chars(summary, kMaxChars);
}

std::optional<std::string> exit_crash_summary(const std::vector<std::string>& error_tail,
                                              std::optional<std::int32_t> exit_code, bool stopped_by_user,
                                              bool taken_over) {
  // exit_code == 0 holds only for a present code of 0. A stop by the user, a clean exit, or a
  // takeover that left no exit code gives no summary. Any other end gets one.
  if (stopped_by_user || exit_code == 0 || (taken_over && !exit_code)) return std::nullopt;
  return crash_summary(error_tail, exit_code);
}

}  // namespace tess::launch
