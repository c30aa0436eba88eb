/*
 * Declares the records that raw JSON replies are read into, each paired with a json::Record
 * specialization giving its JSON keys and how each absent key is marked. The five reader functions
 * read bytes into the top-level records; events, news items, mode counts and the status parts are
 * read as members of them. Members are snake_case while the Record fields carry the wire keys,
 * camelCase for the network's API and snake_case for Discord's approximate_presence_count.
 */
#pragma once
// Replies of the network's web API (event feed, news, player counts), of a game server's status query and
// of Discord's invite endpoint, as they are read before the launcher maps them for the page.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"

namespace tess::server {

struct RawPlayer {
  std::string name;
  std::optional<std::string> uuid;  // text, never read as a UUID
};

struct RawEvent {
  std::string id;
  std::string type;
  // Kept as the text the API sent; nothing here parses it as a time.
  std::string at;
  std::optional<RawPlayer> player;
  json::Value data;  // whatever the event carries, null included
};

// success starts false, and fetch_network_reply fails any reply whose read value is false.
struct FeedResponse {
  bool success = false;
  std::vector<RawEvent> events;
};

struct RawNews {
  std::string id;
  std::string category;
  std::string kind;
  std::optional<std::string> title;
  std::string excerpt;
  std::string content;
  std::optional<json::Value> thumbnail;  // null gives none
  // Left as raw JSON values; their shape is for the later mapping to check.
  std::vector<json::Value> images;
  // The one date marked Required; editedAt is Optional and may be missing.
  std::string published_at;
  std::optional<std::string> edited_at;
  std::optional<std::string> url;
};

struct NewsResponse {
  bool success = false;
  std::optional<std::string> updated_at;
  std::vector<RawNews> news;
};

struct ModeCount {
  std::string key;
  std::uint32_t players = 0;
  std::optional<std::string> status;  // a plain word here; mapped to a server state later
};

struct PlayersResponse {
  bool success = false;
  // The total that map_player_counts gives every catalog mode without a players key.
  std::uint32_t online_players = 0;
  std::vector<ModeCount> modes;
};

struct StatusPlayers {
  std::uint32_t online = 0;
  std::uint32_t max = 0;
};

struct StatusVersion {
  std::string name;
};

// A server-list ping's status: everything but the players and the version is skipped.
struct StatusJson {
  // Both parts are Optional, so a status lacking either object still reads, leaving that member
  // empty.
  std::optional<StatusPlayers> players;
  std::optional<StatusVersion> version;
};

struct Invite {
  // Returned as is by fetch_discord_online, so a reply without the key is a success with no count.
  std::optional<std::uint32_t> approximate_presence_count;
};

// Each reads a whole reply body through the matching Record below.
std::expected<FeedResponse, json::JsonError> read_feed_response_json(std::string_view bytes);
std::expected<NewsResponse, json::JsonError> read_news_response_json(std::string_view bytes);
std::expected<PlayersResponse, json::JsonError> read_players_response_json(std::string_view bytes);
std::expected<StatusJson, json::JsonError> read_status_json(std::string_view bytes);
std::expected<Invite, json::JsonError> read_invite_json(std::string_view bytes);

}  // namespace tess::server

// Only name is Required; a player without uuid still reads.
template <>
struct tess::json::Record<tess::server::RawPlayer> {
  using T = tess::server::RawPlayer;
  static constexpr std::string_view name = "RawPlayer";
  static constexpr auto fields =
      std::tuple{field("name", &T::name, Absent::Required), field("uuid", &T::uuid, Absent::Optional)};
};

template <>
struct tess::json::Record<tess::server::RawEvent> {
  using T = tess::server::RawEvent;
  static constexpr std::string_view name = "RawEvent";
  // id, type and at are Required, so an event missing any of them fails the read of the whole
  // feed.
  static constexpr auto fields =
      std::tuple{field("id", &T::id, Absent::Required), field("type", &T::type, Absent::Required),
                 field("at", &T::at, Absent::Required), field("player", &T::player, Absent::Optional),
                 field("data", &T::data, Absent::Defaulted)};
};

template <>
struct tess::json::Record<tess::server::FeedResponse> {
  using T = tess::server::FeedResponse;
  static constexpr std::string_view name = "FeedResponse";
  // events is Defaulted while success is Required.
  static constexpr auto fields = std::tuple{field("success", &T::success, Absent::Required),
                                            field("events", &T::events, Absent::Defaulted)};
};

template <>
struct tess::json::Record<tess::server::RawNews> {
  using T = tess::server::RawNews;
  static constexpr std::string_view name = "RawNews";
  // The wire keys publishedAt and editedAt differ from the member names; kind, excerpt, content
  // and images are Defaulted.
  static constexpr auto fields = std::tuple{field("id", &T::id, Absent::Required),
                                            field("category", &T::category, Absent::Required),
                                            field("kind", &T::kind, Absent::Defaulted),
                                            field("title", &T::title, Absent::Optional),
                                            field("excerpt", &T::excerpt, Absent::Defaulted),
                                            field("content", &T::content, Absent::Defaulted),
                                            field("thumbnail", &T::thumbnail, Absent::Optional),
                                            field("images", &T::images, Absent::Defaulted),
                                            field("publishedAt", &T::published_at, Absent::Required),
                                            field("editedAt", &T::edited_at, Absent::Optional),
                                            field("url", &T::url, Absent::Optional)};
};

template <>
struct tess::json::Record<tess::server::NewsResponse> {
  using T = tess::server::NewsResponse;
  static constexpr std::string_view name = "NewsResponse";
  static constexpr auto fields = std::tuple{field("success", &T::success, Absent::Required),
                                            field("updatedAt", &T::updated_at, Absent::Optional),
                                            field("news", &T::news, Absent::Defaulted)};
};

template <>
struct tess::json::Record<tess::server::ModeCount> {
  using T = tess::server::ModeCount;
  static constexpr std::string_view name = "ModeCount";
  static constexpr auto fields =
      std::tuple{field("key", &T::key, Absent::Required), field("players", &T::players, Absent::Required),
                 field("status", &T::status, Absent::Optional)};
};

template <>
struct tess::json::Record<tess::server::PlayersResponse> {
  using T = tess::server::PlayersResponse;
  static constexpr std::string_view name = "PlayersResponse";
  // onlinePlayers is Required as well as success; modes is Defaulted.
  static constexpr auto fields = std::tuple{field("success", &T::success, Absent::Required),
                                            field("onlinePlayers", &T::online_players, Absent::Required),
                                            field("modes", &T::modes, Absent::Defaulted)};
};

template <>
struct tess::json::Record<tess::server::StatusPlayers> {
  using T = tess::server::StatusPlayers;
  // The Record names here are Players and Version, not the C++ type names.
  static constexpr std::string_view name = "Players";
  static constexpr auto fields =
      std::tuple{field("online", &T::online, Absent::Required), field("max", &T::max, Absent::Required)};
};

template <>
struct tess::json::Record<tess::server::StatusVersion> {
  using T = tess::server::StatusVersion;
  static constexpr std::string_view name = "Version";
  static constexpr auto fields = std::tuple{field("name", &T::name, Absent::Required)};
};

template <>
struct tess::json::Record<tess::server::StatusJson> {
  using T = tess::server::StatusJson;
  static constexpr std::string_view name = "StatusJson";
  static constexpr auto fields = std::tuple{field("players", &T::players, Absent::Optional),
                                            field("version", &T::version, Absent::Optional)};
};

template <>
struct tess::json::Record<tess::server::Invite> {
  using T = tess::server::Invite;
  static constexpr std::string_view name = "Invite";
  // Discord's key is snake_case, unlike the network API's camelCase keys.
  static constexpr auto fields =
      std::tuple{field("approximate_presence_count", &T::approximate_presence_count, Absent::Optional)};
};
