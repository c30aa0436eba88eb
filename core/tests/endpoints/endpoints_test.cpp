/*
 * Checks the endpoint tables. The production hosts must give each public service its real base and
 * path, and the network's own hosts must come from the build settings. Hosts::all_at moves every
 * service onto one base while keeping each path, so tests can serve all of them from one local
 * server. build_endpoints turns a Hosts value into one struct holding every service's URLs, and
 * the standalone getters are compared with it.
 */
#include <gtest/gtest.h>

#include "build_settings/network.hpp"
#include "endpoints/endpoints.hpp"

namespace tess::endpoints {
namespace {

TEST(Endpoints, PublicServicesUseTheirRealHosts) {
  // Whole strings are compared, so any change of host, path or trailing slash in the defaults
  // fails here.
  const auto ms = microsoft_endpoints();
  EXPECT_EQ(ms.connect_url, "https://login.live.com/oauth20_connect.srf");
  EXPECT_EQ(ms.token_url, "https://login.live.com/oauth20_token.srf");
  EXPECT_EQ(ms.xbox_user_url, "https://user.auth.xboxlive.com/user/authenticate");
  EXPECT_EQ(ms.xsts_url, "https://xsts.auth.xboxlive.com/xsts/authorize");
  EXPECT_EQ(ms.login_with_xbox_url, "https://api.minecraftservices.com/authentication/login_with_xbox");
  EXPECT_EQ(ms.profile_url, "https://api.minecraftservices.com/minecraft/profile");

  const auto mojang = mojang_endpoints_default();
  EXPECT_EQ(mojang.version_manifest_url, "https://piston-meta.mojang.com/mc/game/version_manifest_v2.json");
  EXPECT_EQ(mojang.resources_url, "https://resources.download.minecraft.net");
  EXPECT_EQ(mojang.java_runtime_index_url,
            "https://piston-meta.mojang.com/v1/products/java-runtime/2ec0cc96c44e5a76b9c8b7c39df7210883d12871/all.json");

  EXPECT_EQ(modrinth_api_base(), "https://api.modrinth.com/v2");
  EXPECT_EQ(fabric_meta_base(), "https://meta.fabricmc.net");
  EXPECT_EQ(build_endpoints(Hosts::production()).discord_api_base, "https://discord.com/api/v10");
  EXPECT_EQ(network_api_endpoints().session_join_url, "https://sessionserver.mojang.com/session/minecraft/join");
  // The profile address from network_api_endpoints must equal the one in the sign-in table.
  EXPECT_EQ(network_api_endpoints().profile_url, ms.profile_url);
}

TEST(Endpoints, TheNetworksOwnHostsAreBuildSettings) {
  const auto e = build_endpoints(Hosts::production());
  const auto& settings = build_settings::network_settings();
  // Trailing slashes are stripped before comparing, so a setting ending in one or more slashes
  // still matches an api_base kept without any.
  std::string api(settings.web_api_url);
  while (api.ends_with('/')) api.pop_back();
  EXPECT_EQ(e.network.api_base, api);
  // web_root and store_url only need to be prefixes, so the settings may carry a longer path after
  // them.
  EXPECT_TRUE(settings.web_root_url.starts_with(e.web_root));
  EXPECT_TRUE(settings.store_url.starts_with(e.store_url));
  EXPECT_EQ(e.discord_invite, settings.discord_invite);
}

TEST(Endpoints, TestsPutEveryServiceOnOneServerWithTheSamePaths) {
  // Each service keeps its production path on the shared base. The base's trailing slash is not
  // doubled when a path is added, and it is dropped where the path is empty, as network.api_base
  // and fabric_meta_base show.
  const auto e = build_endpoints(Hosts::all_at("http://127.0.0.1:8080/"));
  EXPECT_EQ(e.microsoft.xsts_url, "http://127.0.0.1:8080/xsts/authorize");
  EXPECT_EQ(e.mojang.version_manifest_url, "http://127.0.0.1:8080/mc/game/version_manifest_v2.json");
  EXPECT_EQ(e.modrinth_api_base, "http://127.0.0.1:8080/v2");
  EXPECT_EQ(e.network.api_base, "http://127.0.0.1:8080");
  EXPECT_EQ(e.fabric_meta_base, "http://127.0.0.1:8080");
  EXPECT_EQ(e.discord_api_base, "http://127.0.0.1:8080/api/v10");
}

}  // namespace
}  // namespace tess::endpoints
