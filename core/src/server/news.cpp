/*
 * Cleans and orders a mode's news. fetch_news asks the web API for at most 20 posts under a tag,
 * and map_news keeps only posts whose category it recognises, turning each into a page item.
 * Titles are trimmed of Unicode white space, images without an https URL or with a zero size are
 * dropped, and links lacking the given prefix are left out. The kept items are then sorted newest
 * first.
 */
#include "server/news.hpp"

#include <algorithm>

#include "server/web_api.hpp"

namespace tess::server {
namespace {

// Reads a bare word the way the JSON reader reads an enum, so the accepted words are exactly those
// of the enum's UnitEnum table.
template <class E> std::optional<E> word_as(std::string_view word) {
  auto value = json::from_value<E>(json::Value(word));
  if (!value) return std::nullopt;
  return *value;
}

std::optional<NewsCategory> category_of(std::string_view text) {
  // Only ASCII letters are lowered, and NewsCategory lists lower-case words alone: "CHANGELOG" and
  // "Changelog" both match, while an unknown category drops the post.
  std::string lower(text);
  for (auto& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return word_as<NewsCategory>(lower);
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Every white-space code point is at most three bytes long; decoding those forms is enough to find them.
struct CodePoint {
  char32_t value;
  std::size_t size;
};

// An invalid or four-byte lead, or a sequence cut off by the end of the text, yields U+FFFD with
// size 1; that is no space, so trimming stops there.
CodePoint decode_at(std::string_view s, std::size_t i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  if (b(0) < 0x80) return {b(0), 1};
  if ((b(0) & 0xE0) == 0xC0 && i + 1 < s.size()) return {static_cast<char32_t>(((b(0) & 0x1F) << 6) | (b(1) & 0x3F)), 2};
  if ((b(0) & 0xF0) == 0xE0 && i + 2 < s.size())
    return {static_cast<char32_t>(((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F)), 3};
  return {0xFFFD, 1};
}

// Trims Unicode white space at both ends of UTF-8 text.
std::string trim_unicode(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    auto cp = decode_at(text, begin);
    if (!is_unicode_space(cp.value)) break;
    begin += cp.size;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Steps back over continuation bytes to the lead byte of the last code point, e.g. past A0 to
    // the C2 of a no-break space.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    if (!is_unicode_space(decode_at(text, start).value)) break;
    end = start;
  }
  return std::string(text.substr(begin, end - begin));
}

// Read as a record, so the form [url, width, height] counts too.
std::optional<NewsImage> usable_image(const json::Value& value) {
  auto image = json::from_value<NewsImage>(value);
  if (!image || !image->url.starts_with("https://") || image->width == 0 || image->height == 0) return std::nullopt;
  return std::move(*image);
}

}  // namespace

std::string news_tag(const std::optional<std::string>& news_tag, const std::optional<std::string>& players_key) {
  if (news_tag) return *news_tag;
  if (players_key) return *players_key;
  return "general";
}

NewsPage map_news(const NewsResponse& reply, std::string_view link_prefix) {
  NewsPage page;
  page.synced = reply.updated_at.has_value();
  for (const auto& raw : reply.news) {
    auto category = category_of(raw.category);
    if (!category) continue;
    NewsItem item;
    item.id = raw.id;
    item.category = *category;
    // Unlike an unknown category, an unknown kind keeps the post, just with no kind.
    item.kind = word_as<NewsKind>(raw.kind);
    if (raw.title) {
      auto title = trim_unicode(*raw.title);
      // A title that is blank after trimming is left out rather than kept empty.
      if (!title.empty()) item.title = std::move(title);
    }
    item.excerpt = raw.excerpt;
    item.content = raw.content;
    if (raw.thumbnail) item.thumbnail = usable_image(*raw.thumbnail);
    for (const auto& value : raw.images)
      if (auto image = usable_image(value)) item.images.push_back(std::move(*image));
    item.published_at = raw.published_at;
    item.edited_at = raw.edited_at;
    if (raw.url && raw.url->starts_with(link_prefix)) item.url = raw.url;
    page.items.push_back(std::move(item));
  }
  // Timestamps compare as text, so newest first holds when they share one fixed-width format; the
  // stable sort keeps reply order among equal times.
  std::stable_sort(page.items.begin(), page.items.end(),
                   [](const NewsItem& a, const NewsItem& b) { return a.published_at > b.published_at; });
  return page;
}

Result<NewsPage> fetch_news(const net::NetContext& ctx, std::string_view api_base, std::string_view tag) {
  const std::string url = std::string(api_base) + "/news";
  auto request = net::Request::get(url);
  request.query("tag", tag).query("limit", "20");
  auto reply = fetch_network_reply<NewsResponse>(ctx, std::move(request), url);
  if (!reply) return fail(std::move(reply.error()));
  return map_news(*reply);
}

}  // namespace tess::server
