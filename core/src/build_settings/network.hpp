#pragma once
// The network's own addresses and identifiers, as this build was configured (CMake settings, listed in the
// README). Built without them, a launcher carries placeholders: addresses under the reserved domain
// "tessaly.invalid", which fail cleanly, and identifiers that the services refuse.

#include <span>
#include <string>
#include <string_view>

namespace tess::build_settings {

struct NetworkSettings {
  std::string_view launcher_service_url;  // the mode catalog and the launcher's releases
  std::string_view web_api_url;           // news, feed, player counts, accounts of the network
  std::string_view web_root_url;          // the network's web site (its store page is below it)
  std::string_view store_url;
  std::string_view discord_invite;        // invite code of the network's Discord server; empty: none
  std::string_view microsoft_client_id;   // the launcher's registration at the Microsoft account service
  std::string_view modpack_project_id;    // the Modrinth project of the network's modpack
};

const NetworkSettings& network_settings();

// The invite link of a Discord invite code, "" for no code.
inline std::string discord_invite_link(std::string_view code) {
  return code.empty() ? std::string() : "https://discord.gg/" + std::string(code);
}

// The invite link of the network's Discord server, "" when the build has no invite.
inline std::string discord_invite_link(const NetworkSettings& network) { return discord_invite_link(network.discord_invite); }

// The CMake names of the settings that still hold their placeholder ("TESS_MICROSOFT_CLIENT_ID", ...).
std::span<const std::string_view> placeholder_settings();

}  // namespace tess::build_settings
