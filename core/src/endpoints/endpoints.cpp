/*
 * Turns a set of service hosts into the full endpoint records by appending fixed paths, so
 * production and tests differ only in their hosts. Production uses the public services' fixed
 * origins plus the network's web API, web root and store from the build settings, each trimmed of
 * trailing slashes. `all_at` points every service at one base. The five free functions each
 * rebuild the whole production record and return one part of it.
 */
#include "endpoints/endpoints.hpp"

#include "build_settings/network.hpp"

namespace tess::endpoints {

namespace {
// Strips every trailing slash, so a base ending in "//" still gives a single "/" once a path is
// appended; a string of only slashes becomes empty.
std::string without_trailing_slash(std::string_view url) {
  while (url.ends_with('/')) url.remove_suffix(1);
  return std::string(url);
}
}  // namespace

Hosts Hosts::production() {
  const auto& network = build_settings::network_settings();
  return Hosts{
      .microsoft_login = "https://login.live.com",
      .xbox_user = "https://user.auth.xboxlive.com",
      .xsts = "https://xsts.auth.xboxlive.com",
      .minecraft_services = "https://api.minecraftservices.com",
      .session_server = "https://sessionserver.mojang.com",
      .vendor_meta = "https://piston-meta.mojang.com",
      .vendor_resources = "https://resources.download.minecraft.net",
      .modrinth = "https://api.modrinth.com",
      .fabric_meta = "https://meta.fabricmc.net",
      .discord = "https://discord.com",
      .web_api = without_trailing_slash(network.web_api_url),
      .web_root = without_trailing_slash(network.web_root_url),
      .store = without_trailing_slash(network.store_url),
  };
}

Hosts Hosts::all_at(std::string_view base) {
  const std::string b = without_trailing_slash(base);
  // The positional order follows the field order of Hosts; all thirteen fields get the same
  // trimmed base.
  return Hosts{b, b, b, b, b, b, b, b, b, b, b, b, b};
}

Endpoints build_endpoints(const Hosts& h) {
  // Each URL is a host plus a path that starts with "/", which relies on the hosts having no
  // trailing slash. Both profile URLs come from the same host. resources_url is the bare host.
  // discord_invite is read from the build settings rather than from the hosts, so `all_at` keeps
  // the build's invite.
  return Endpoints{
      .microsoft =
          MicrosoftEndpoints{
              .connect_url = h.microsoft_login + "/oauth20_connect.srf",
              .token_url = h.microsoft_login + "/oauth20_token.srf",
              .xbox_user_url = h.xbox_user + "/user/authenticate",
              .xsts_url = h.xsts + "/xsts/authorize",
              .login_with_xbox_url = h.minecraft_services + "/authentication/login_with_xbox",
              .profile_url = h.minecraft_services + "/minecraft/profile",
          },
      .network =
          NetworkApiEndpoints{
              .api_base = h.web_api,
              .session_join_url = h.session_server + "/session/minecraft/join",
              .profile_url = h.minecraft_services + "/minecraft/profile",
          },
      .mojang =
          MojangEndpoints{
              .version_manifest_url = h.vendor_meta + "/mc/game/version_manifest_v2.json",
              .resources_url = h.vendor_resources,
              .java_runtime_index_url =
                  h.vendor_meta + "/v1/products/java-runtime/2ec0cc96c44e5a76b9c8b7c39df7210883d12871/all.json",
          },
      .modrinth_api_base = h.modrinth + "/v2",
      .fabric_meta_base = h.fabric_meta,
      .discord_api_base = h.discord + "/api/v10",
      .discord_invite = std::string(build_settings::network_settings().discord_invite),
      .web_root = h.web_root,
      .store_url = h.store,
  };
}

// Each call rebuilds every record and reads the build settings again, keeping only the named part.
MicrosoftEndpoints microsoft_endpoints() { return build_endpoints(Hosts::production()).microsoft; }
NetworkApiEndpoints network_api_endpoints() { return build_endpoints(Hosts::production()).network; }
MojangEndpoints mojang_endpoints_default() { return build_endpoints(Hosts::production()).mojang; }
std::string modrinth_api_base() { return build_endpoints(Hosts::production()).modrinth_api_base; }
std::string fabric_meta_base() { return build_endpoints(Hosts::production()).fabric_meta_base; }

}  // namespace tess::endpoints
