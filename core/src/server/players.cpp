/*
 * Turns the web API's player reply into counts and states for the catalog's modes, and fetches
 * that reply and Discord's invite count through the shared web-API GET helpers. map_player_counts
 * first indexes the reply by mode key, then walks the catalog, so the view holds catalog mode ids
 * only and reply keys no mode uses are dropped. The fetchers only build the address and leave
 * status, decoding and success checks to fetch_reply and fetch_network_reply.
 */
#include "server/players.hpp"

#include <map>

#include "server/web_api.hpp"

namespace tess::server {

PlayersView map_player_counts(const PlayersResponse& reply, std::span<const modes::GameMode> catalog) {
  // Assigning by key rather than inserting is what lets a repeated key's later entry replace the
  // earlier count: keys a=3 then a=5 leave a=5.
  std::map<std::string, std::uint32_t, std::less<>> counts;
  std::map<std::string, ServerState, std::less<>> states;
  for (const auto& m : reply.modes) {
    counts[m.key] = m.players;
    if (!m.status) continue;
    // The plain word is wrapped as a JSON string value and read as a ServerState; a word that does
    // not read is dropped, so that mode gets a count but no state.
    if (auto state = json::from_value<ServerState>(json::Value(*m.status))) states[m.key] = *state;
  }
  PlayersView view;
  for (const auto& mode : catalog) {
    if (!mode.players_key) {
      view.players[mode.id] = reply.online_players;
      continue;
    }
    // A key the reply lacks leaves the mode out of both maps of the view rather than giving it
    // zero.
    if (auto c = counts.find(*mode.players_key); c != counts.end()) view.players[mode.id] = c->second;
    if (auto s = states.find(*mode.players_key); s != states.end()) view.status[mode.id] = s->second;
  }
  return view;
}

Result<PlayersResponse> fetch_players(const net::NetContext& ctx, std::string_view api_base) {
  const std::string url = std::string(api_base) + "/players";
  // fetch_network_reply also turns a reply saying "success": false into reported_failure naming
  // this url.
  return fetch_network_reply<PlayersResponse>(ctx, net::Request::get(url), url);
}

Result<std::optional<std::uint32_t>> fetch_discord_online(const net::NetContext& ctx, std::string_view discord_base,
                                                          std::string_view invite_code) {
  // The query is added to the request, not to url, so errors name the address without with_counts.
  const std::string url = std::string(discord_base) + "/invites/" + std::string(invite_code);
  auto request = net::Request::get(url);
  request.query("with_counts", "true");
  auto invite = fetch_reply<Invite>(ctx, std::move(request), url);
  // Failures pass through; a reply without the count is a success holding none.
  if (!invite) return fail(std::move(invite.error()));
  return invite->approximate_presence_count;
}

}  // namespace tess::server
