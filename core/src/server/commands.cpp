/*
 * Entry points for the network's public data: each takes its endpoints from the launcher and hands
 * them to a fetcher. They cover news, the feed, player counts, the Discord online count and a
 * server ping.
 */
#include "server/commands.hpp"

#include "server/news.hpp"
#include "server/players.hpp"

namespace tess::server {

Result<NewsPage> get_mode_news(const launcher::Launcher& launcher, const modes::GameMode& mode) {
  return fetch_news(launcher.net(), launcher.endpoints().network.api_base, news_tag(mode.news_tag, mode.players_key));
}

Result<std::vector<FeedEntry>> get_feed(const launcher::Launcher& launcher) {
  return fetch_feed(launcher.net(), launcher.endpoints().network.api_base);
}

Result<PlayersView> get_player_counts(const launcher::Launcher& launcher,
                                      const std::function<std::vector<modes::GameMode>()>& catalog_snapshot) {
  // The catalog snapshot is taken only after the fetch succeeds, so a failed fetch never reads the
  // catalog.
  auto reply = fetch_players(launcher.net(), launcher.endpoints().network.api_base);
  if (!reply) return fail(std::move(reply.error()));
  return map_player_counts(*reply, catalog_snapshot());
}

Result<std::optional<std::uint32_t>> get_discord_online(const launcher::Launcher& launcher) {
  const auto& endpoints = launcher.endpoints();
  // Without an invite there is no community to count; asking Discord would count someone else's.
  if (endpoints.discord_invite.empty()) return std::optional<std::uint32_t>{};
  return fetch_discord_online(launcher.net(), endpoints.discord_api_base, endpoints.discord_invite);
}

// The ping uses only the mode's host and port, with no launcher endpoints or network client.
Result<PingResult> ping_mode(const modes::GameMode& mode) { return ping_server(mode.server.host, mode.server.port); }

}  // namespace tess::server
