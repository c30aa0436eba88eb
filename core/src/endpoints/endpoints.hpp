#pragma once
// The web endpoints of the core, built once at start-up. The hosts of the public services are their real
// ones; the network's own hosts are settings of the build. Tests build the same records on loopback hosts,
// so every path below stays what the services expect. (The launcher service, which serves the catalog,
// its art and the client mods, has its root in modes/service.hpp.)

#include <string>
#include <string_view>

namespace tess::endpoints {

// Scheme and authority of each service, without a trailing "/".
struct Hosts {
  std::string microsoft_login;     // Microsoft account sign-in (device code, tokens)
  std::string xbox_user;           // Xbox Live user authentication
  std::string xsts;                // XSTS authorisation
  std::string minecraft_services;  // the game services (login with Xbox, player profile)
  std::string session_server;      // the game vendor's session server
  std::string vendor_meta;         // version manifest and Java runtime index
  std::string vendor_resources;    // asset objects
  std::string modrinth;
  std::string fabric_meta;
  std::string discord;   // Discord's public REST API
  std::string web_api;   // the network's web API (build setting)
  std::string web_root;  // the network's web site (build setting)
  std::string store;     // the network's store (build setting)

  static Hosts production();
  // Every service on one server, such as a loopback fake.
  static Hosts all_at(std::string_view base);
};

struct MicrosoftEndpoints {
  std::string connect_url;
  std::string token_url;
  std::string xbox_user_url;
  std::string xsts_url;
  std::string login_with_xbox_url;
  std::string profile_url;
};

struct NetworkApiEndpoints {
  std::string api_base;  // its users append their own paths
  std::string session_join_url;
  std::string profile_url;
};

struct MojangEndpoints {
  std::string version_manifest_url;
  std::string resources_url;  // the root of the asset objects, without a trailing "/"
  std::string java_runtime_index_url;
};

struct Endpoints {
  MicrosoftEndpoints microsoft;
  NetworkApiEndpoints network;
  MojangEndpoints mojang;
  std::string modrinth_api_base;  // ".../v2", without a trailing "/"
  std::string fabric_meta_base;   // without a trailing "/"
  std::string discord_api_base;   // version 10 of Discord's REST API, without a trailing "/"
  std::string discord_invite;     // the network's Discord invite code (build setting); empty: none
  std::string web_root;
  std::string store_url;
};

Endpoints build_endpoints(const Hosts& hosts);

// The built-in records of the production hosts.
MicrosoftEndpoints microsoft_endpoints();
NetworkApiEndpoints network_api_endpoints();
MojangEndpoints mojang_endpoints_default();
std::string modrinth_api_base();
std::string fabric_meta_base();

}  // namespace tess::endpoints
