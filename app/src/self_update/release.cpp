#include "self_update/release.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

namespace tess::self_update {

namespace {

constexpr std::size_t kLongestVersion = 64;

bool is_suffix_character(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-' ||
         c == '+';
}

struct Version {
  std::vector<unsigned long> parts;
  bool pre_release = false;
};

std::optional<Version> parse_version(std::string_view text) {
  if (text.size() > kLongestVersion) return std::nullopt;
  if (text.starts_with('v')) text.remove_prefix(1);
  Version version;
  const auto dash = text.find_first_of("-+");
  if (dash != std::string_view::npos) {
    const std::string_view suffix = text.substr(dash + 1);
    if (suffix.empty() || !std::ranges::all_of(suffix, is_suffix_character)) return std::nullopt;
    version.pre_release = text[dash] == '-';
    text = text.substr(0, dash);
  }
  while (true) {
    unsigned long part = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), part);
    if (ec != std::errc{} || end == text.data()) return std::nullopt;
    version.parts.push_back(part);
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    if (text.empty()) return version;
    if (text.front() != '.') return std::nullopt;
    text.remove_prefix(1);
  }
}

}  // namespace

bool is_release_version(std::string_view text) { return parse_version(text).has_value(); }

bool is_newer_version(std::string_view candidate, std::string_view current) {
  const auto a = parse_version(candidate);
  const auto b = parse_version(current);
  if (!a || !b) return false;
  const std::size_t n = std::max(a->parts.size(), b->parts.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned long x = i < a->parts.size() ? a->parts[i] : 0;
    const unsigned long y = i < b->parts.size() ? b->parts[i] : 0;
    if (x != y) return x > y;
  }
  return !a->pre_release && b->pre_release;
}

std::string release_file_name(std::string_view platform) { return "tess-launcher-" + std::string(platform); }

SignedClaims read_signed_claims(std::string_view trusted_comment) {
  SignedClaims claims;
  while (!trusted_comment.empty()) {
    const auto end = trusted_comment.find_first_of(" \t");
    const std::string_view field = trusted_comment.substr(0, end);
    if (field.starts_with("file:")) claims.file = field.substr(5);
    if (field.starts_with("version:")) claims.version = field.substr(8);
    trusted_comment.remove_prefix(end == std::string_view::npos ? trusted_comment.size() : end + 1);
  }
  return claims;
}

}  // namespace tess::self_update
