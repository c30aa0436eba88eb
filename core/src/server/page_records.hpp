/*
 * Defines the records sent to the page for news and player counts. Each record and enum is bound
 * to the JSON layer through Record and UnitEnum specialisations that give its field names and enum
 * words. news.cpp builds a NewsPage from the web API's reply. PlayersView pairs two ordered maps
 * with the same kind of key, one of counts and one of states.
 */
#pragma once
// What the page receives of the network's services: a mode's news page and the player counts with the
// state of each mode's server.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/json.hpp"

namespace tess::server {

// Written in lower case; the network's replies also use the upper-case words.
enum class ServerState { Online, Offline, Maintenance };
enum class NewsKind { Update, Announcement, Event, Giveaway, Teaser };
// Only lower-case words are listed for this enum, which is why news.cpp lowers the raw category
// before reading it.
enum class NewsCategory { News, Changelog };

// news.cpp keeps an image only with an https URL and a non-zero width and height; the zero
// defaults therefore never reach the page.
struct NewsImage {
  std::string url;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  // Member-wise comparison of url, width and height.
  friend bool operator==(const NewsImage&, const NewsImage&) = default;
};

struct NewsItem {
  std::string id;
  // Value-initialised to the first enumerator, News.
  NewsCategory category{};
  // Absent when the raw kind word matched no NewsKind word.
  std::optional<NewsKind> kind;
  // Absent when missing or when blank after trimming.
  std::optional<std::string> title;
  std::string excerpt;
  std::string content;
  std::optional<NewsImage> thumbnail;
  std::vector<NewsImage> images;
  // Kept as raw text and used by map_news as the sort key, compared as strings.
  std::string published_at;
  std::optional<std::string> edited_at;
  // Set only when the raw link starts with the prefix given to map_news, the chat message prefix
  // by default.
  std::optional<std::string> url;
};

struct NewsPage {
  // True when the web API's reply carried an update time; it can be true with no items.
  bool synced = false;
  std::vector<NewsItem> items;
};

// Player counts and server states by mode id.
struct PlayersView {
  json::OrderedMap<std::uint32_t> players;
  json::OrderedMap<ServerState> status;
};

}  // namespace tess::server

template <>
struct tess::json::UnitEnum<tess::server::ServerState> {
  using E = tess::server::ServerState;
  // Two words map to each of the three states, six pairs in all; a mixed-case word such as
  // "Online" matches neither.
  static constexpr std::array variants{std::pair{E::Online, std::string_view{"online"}},
                                       std::pair{E::Offline, std::string_view{"offline"}},
                                       std::pair{E::Maintenance, std::string_view{"maintenance"}},
                                       std::pair{E::Online, std::string_view{"ONLINE"}},
                                       std::pair{E::Offline, std::string_view{"OFFLINE"}},
                                       std::pair{E::Maintenance, std::string_view{"MAINTENANCE"}}};
};

template <>
struct tess::json::UnitEnum<tess::server::NewsKind> {
  using E = tess::server::NewsKind;
  // As with ServerState, every kind has a lower- and an upper-case word, ten pairs for five kinds;
  // a mixed-case word gives no kind in news.cpp.
  static constexpr std::array variants{std::pair{E::Update, std::string_view{"update"}},
                                       std::pair{E::Announcement, std::string_view{"announcement"}},
                                       std::pair{E::Event, std::string_view{"event"}},
                                       std::pair{E::Giveaway, std::string_view{"giveaway"}},
                                       std::pair{E::Teaser, std::string_view{"teaser"}},
                                       std::pair{E::Update, std::string_view{"UPDATE"}},
                                       std::pair{E::Announcement, std::string_view{"ANNOUNCEMENT"}},
                                       std::pair{E::Event, std::string_view{"EVENT"}},
                                       std::pair{E::Giveaway, std::string_view{"GIVEAWAY"}},
                                       std::pair{E::Teaser, std::string_view{"TEASER"}}};
};

template <>
struct tess::json::UnitEnum<tess::server::NewsCategory> {
  using E = tess::server::NewsCategory;
  static constexpr std::array variants{std::pair{E::News, std::string_view{"news"}},
                                       std::pair{E::Changelog, std::string_view{"changelog"}}};
};

template <>
struct tess::json::Record<tess::server::NewsImage> {
  using T = tess::server::NewsImage;
  static constexpr std::string_view name = "NewsImage";
  // All three fields are required, so an image lacking width or height fails to read and
  // usable_image drops it.
  static constexpr auto fields =
      std::tuple{field("url", &T::url, Absent::Required), field("width", &T::width, Absent::Required),
                 field("height", &T::height, Absent::Required)};
};

template <>
struct tess::json::Record<tess::server::NewsItem> {
  using T = tess::server::NewsItem;
  static constexpr std::string_view name = "NewsItem";
  // JSON names are camel case (publishedAt, editedAt) while members use underscores; kind, title,
  // thumbnail, editedAt and url may be absent, the rest must be present.
  static constexpr auto fields = std::tuple{field("id", &T::id, Absent::Required),
                                            field("category", &T::category, Absent::Required),
                                            field("kind", &T::kind, Absent::Optional),
                                            field("title", &T::title, Absent::Optional),
                                            field("excerpt", &T::excerpt, Absent::Required),
                                            field("content", &T::content, Absent::Required),
                                            field("thumbnail", &T::thumbnail, Absent::Optional),
                                            field("images", &T::images, Absent::Required),
                                            field("publishedAt", &T::published_at, Absent::Required),
                                            field("editedAt", &T::edited_at, Absent::Optional),
                                            field("url", &T::url, Absent::Optional)};
};

template <>
struct tess::json::Record<tess::server::NewsPage> {
  using T = tess::server::NewsPage;
  static constexpr std::string_view name = "NewsPage";
  // Both fields are required; items may be an empty list.
  static constexpr auto fields =
      std::tuple{field("synced", &T::synced, Absent::Required), field("items", &T::items, Absent::Required)};
};

template <>
struct tess::json::Record<tess::server::PlayersView> {
  using T = tess::server::PlayersView;
  static constexpr std::string_view name = "PlayersView";
  // Both maps are required fields, each written as an object keyed by mode id.
  static constexpr auto fields = std::tuple{field("players", &T::players, Absent::Required),
                                            field("status", &T::status, Absent::Required)};
};
