#pragma once
// The bodies of the network-service commands, as the shell's dispatcher calls them once it has looked the
// mode up (an unknown id is its "unknown_mode"). Each answers the page form, to be written with
// json::write_compact, or the core error that the dispatcher converts. Nothing is cached: every call asks
// again, with the 5-second limit of the web API or the 4-second limit of the ping.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "error/core_error.hpp"
#include "launcher/launcher.hpp"
#include "modes/records.hpp"
#include "server/feed.hpp"
#include "server/page_records.hpp"
#include "server/ping.hpp"

namespace tess::server {

// get_mode_news: the mode's news, newest first.
Result<NewsPage> get_mode_news(const launcher::Launcher& launcher, const modes::GameMode& mode);

// get_feed: the network's recent events.
Result<std::vector<FeedEntry>> get_feed(const launcher::Launcher& launcher);

// get_player_counts: counts and server states of every mode of the catalog, open or not. The catalog is
// copied only once the reply is in, so a refresh during the request is already seen.
Result<PlayersView> get_player_counts(const launcher::Launcher& launcher,
                                      const std::function<std::vector<modes::GameMode>()>& catalog_snapshot);

// get_discord_online: members online on the network's Discord server; none when Discord gives no count or
// the build names no invite.
Result<std::optional<std::uint32_t>> get_discord_online(const launcher::Launcher& launcher);

// ping_mode: a server-list ping of the mode's server.
Result<PingResult> ping_mode(const modes::GameMode& mode);

}  // namespace tess::server
