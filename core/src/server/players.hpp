#pragma once
// Player counts and server states of the catalog's modes, from the network's web API, and the Discord
// community's online count from Discord's invite endpoint.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "error/core_error.hpp"
#include "modes/records.hpp"
#include "net/client.hpp"
#include "server/page_records.hpp"
#include "server/records.hpp"

namespace tess::server {

// A mode without a players key shows the network total and no state; one with a key shows what the
// reply lists under it (the last occurrence of a repeated key wins) or nothing.
PlayersView map_player_counts(const PlayersResponse& reply, std::span<const modes::GameMode> catalog);

// GET {api}/players.
Result<PlayersResponse> fetch_players(const net::NetContext& ctx, std::string_view api_base);

// GET {discord}/invites/{code}?with_counts=true: the approximate presence count, none when absent.
Result<std::optional<std::uint32_t>> fetch_discord_online(const net::NetContext& ctx, std::string_view discord_base,
                                                          std::string_view invite_code);

}  // namespace tess::server
