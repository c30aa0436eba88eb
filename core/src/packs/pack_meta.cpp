#include "packs/pack_meta.hpp"

#include <limits>

#include "json/detail/utf8.hpp"
#include "json/json.hpp"
#include "routines/chat.hpp"

namespace tess::packs {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::uint32_t kNoLimit = std::numeric_limits<std::uint32_t>::max();

std::optional<PackRange> supported_formats_range(const json::Value* value) {
  if (value == nullptr) return std::nullopt;
  if (const auto* list = value->if_array()) {
    if (list->empty()) return std::nullopt;
    const std::optional<std::uint32_t> first = pack_number(&list->front());
    if (!first) return std::nullopt;
    const std::optional<std::uint32_t> second = list->size() >= 2 ? pack_number(&(*list)[1]) : std::nullopt;
    return PackRange{{*first, 0}, {second.value_or(*first), 0}};
  }
  if (const std::optional<std::uint32_t> n = pack_number(value)) return PackRange{{*n, 0}, {*n, 0}};
  if (value->if_object() != nullptr) {
    const std::optional<std::uint32_t> min = pack_number(value->find("min_inclusive"));
    if (!min) return std::nullopt;
    return PackRange{{*min, 0}, {pack_number(value->find("max_inclusive")).value_or(*min), 0}};
  }
  return std::nullopt;
}

std::optional<PackRange> declared_range(const json::Value& pack) {
  if (const json::Value* min_format = pack.find("min_format")) {
    const std::optional<PackFormat> min = parse_pack_format(*min_format);
    if (!min) return std::nullopt;
    std::optional<PackFormat> max;
    if (const json::Value* max_format = pack.find("max_format")) max = parse_pack_format(*max_format);
    return PackRange{*min, max.value_or(PackFormat{kNoLimit, 0})};
  }
  return supported_formats_range(pack.find("supported_formats"));
}

// Formatting codes ("§" and the character after it) go; line breaks become spaces; white space collapses.
std::string clean_description(std::string_view raw) {
  constexpr std::string_view kSection = "\xC2\xA7";
  std::string words;
  std::string word;
  const auto end_word = [&] {
    if (word.empty()) return;
    if (!words.empty()) words.push_back(' ');
    words += word;
    word.clear();
  };
  std::size_t i = 0;
  while (i < raw.size()) {
    if (raw.substr(i).starts_with(kSection)) {
      i += kSection.size();
      if (i < raw.size()) i += json::detail::utf8_sequence_length(static_cast<unsigned char>(raw[i]));
      continue;
    }
    const char c = raw[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      end_word();
      ++i;
      continue;
    }
    word.push_back(c);
    ++i;
  }
  end_word();
  return words;
}

}  // namespace

std::optional<std::uint32_t> pack_number(const json::Value* value) {
  if (value == nullptr) return std::nullopt;
  const std::uint64_t* n = value->if_u64();
  if (n == nullptr || *n > kNoLimit) return std::nullopt;
  return static_cast<std::uint32_t>(*n);
}

std::optional<PackFormat> parse_pack_format(const json::Value& value) {
  if (const std::optional<std::uint32_t> n = pack_number(&value)) return PackFormat{*n, 0};
  if (const auto* list = value.if_array()) {
    if (list->empty()) return std::nullopt;
    const std::optional<std::uint32_t> major = pack_number(&list->front());
    if (!major) return std::nullopt;
    return PackFormat{*major, list->size() >= 2 ? pack_number(&(*list)[1]).value_or(0) : 0};
  }
  if (value.if_object() != nullptr) {
    const std::optional<std::uint32_t> major = pack_number(value.find("major"));
    if (!major) return std::nullopt;
    return PackFormat{*major, pack_number(value.find("minor")).value_or(0)};
  }
  return std::nullopt;
}

std::optional<PackMeta> parse_pack_mcmeta(std::string_view text) {
  while (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  const auto parsed = json::read_text<json::Value>(text);
  if (!parsed || parsed->if_object() == nullptr) return std::nullopt;
  const json::Value* pack = parsed->find("pack");
  if (pack == nullptr) return std::nullopt;
  PackMeta meta;
  if (pack->if_object() == nullptr) return meta;
  meta.pack_format = pack_number(pack->find("pack_format"));
  meta.range = declared_range(*pack);
  if (const json::Value* description = pack->find("description")) {
    std::string raw;
    routines::flatten_chat_component(*description, raw);
    meta.description = clean_description(raw);
  }
  return meta;
}

PackCompat pack_compat(const std::optional<PackMeta>& meta, const std::optional<PackFormat>& game) {
  if (!meta || !game) return PackCompat::Unknown;
  if (meta->range) {
    if (*game < meta->range->min) return PackCompat::Newer;
    if (meta->range->max.major < game->major) return PackCompat::Older;
    return PackCompat::Compatible;
  }
  if (meta->pack_format) {
    if (*meta->pack_format == game->major) return PackCompat::Compatible;
    return *meta->pack_format < game->major ? PackCompat::Older : PackCompat::Newer;
  }
  return PackCompat::Unknown;
}

}  // namespace tess::packs
