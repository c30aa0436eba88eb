/*
 * Reads each reply's raw bytes into its record. Every function is a direct call of
 * json::read_bytes, driven by the Record descriptions in records.hpp, so a failed read returns the
 * JsonError unchanged.
 */
#include "server/records.hpp"

namespace tess::server {

std::expected<FeedResponse, json::JsonError> read_feed_response_json(std::string_view bytes) {
  return json::read_bytes<FeedResponse>(bytes);
}

std::expected<NewsResponse, json::JsonError> read_news_response_json(std::string_view bytes) {
  return json::read_bytes<NewsResponse>(bytes);
}

std::expected<PlayersResponse, json::JsonError> read_players_response_json(std::string_view bytes) {
  return json::read_bytes<PlayersResponse>(bytes);
}

std::expected<StatusJson, json::JsonError> read_status_json(std::string_view bytes) {
  return json::read_bytes<StatusJson>(bytes);
}

std::expected<Invite, json::JsonError> read_invite_json(std::string_view bytes) {
  return json::read_bytes<Invite>(bytes);
}

}  // namespace tess::server
