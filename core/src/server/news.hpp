#pragma once
// A mode's news: the posts of the network's web API for the mode's tag, kept only when the page can show
// them, cleaned, and sorted newest first.

#include <optional>
#include <string>
#include <string_view>

#include "error/core_error.hpp"
#include "net/client.hpp"
#include "server/page_records.hpp"
#include "server/records.hpp"

namespace tess::server {

// The start every kept post link must have: a message link of the chat service.
inline constexpr std::string_view kChatMessageLinkPrefix = "https://discord.com/channels/";

// The tag a mode's news are asked under: its news tag, else its players key, else "general".
std::string news_tag(const std::optional<std::string>& news_tag, const std::optional<std::string>& players_key);

// The page form of a reply (which must already have said success).
NewsPage map_news(const NewsResponse& reply, std::string_view link_prefix = kChatMessageLinkPrefix);

// GET {api}/news?tag=..&limit=20, mapped.
Result<NewsPage> fetch_news(const net::NetContext& ctx, std::string_view api_base, std::string_view tag);

}  // namespace tess::server
