/*
 * Looks up response headers by name ignoring ASCII case and parses the first Retry-After header as
 * whole seconds. retry_after goes through find_header, so a later Retry-After header is never
 * read.
 */
#include "net/headers.hpp"

#include <limits>

namespace tess::net {

namespace {
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}
}  // namespace

std::optional<std::string_view> find_header(const Headers& headers, std::string_view name) {
  for (const auto& [n, v] : headers) {
    if (equal_ignoring_case(n, name)) return std::string_view(v);
  }
  return std::nullopt;
}

std::optional<std::uint64_t> retry_after(const Headers& headers) {
  auto found = find_header(headers, "Retry-After");
  if (!found) return std::nullopt;
  std::string_view v = *found;
  for (char c : v) {
    auto b = static_cast<unsigned char>(c);
    // Any control byte other than tab, or any byte past 0x7E, rejects the whole value before
    // trimming.
    if (b != '\t' && (b < 0x20 || b > 0x7E)) return std::nullopt;
  }
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  if (v.empty()) return std::nullopt;
  std::uint64_t seconds = 0;
  constexpr auto max = std::numeric_limits<std::uint64_t>::max();
  for (char c : v) {
    if (c < '0' || c > '9') return std::nullopt;
    auto digit = static_cast<std::uint64_t>(c - '0');
    // Checks before multiplying that seconds * 10 + digit still fits in 64 bits, rejecting the
    // value otherwise. For example, "120" gives 1, then 12, then 120.
    if (seconds > (max - digit) / 10) return std::nullopt;
    seconds = seconds * 10 + digit;
  }
  return seconds;
}

}  // namespace tess::net
