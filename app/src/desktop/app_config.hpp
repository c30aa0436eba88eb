#pragma once
// The application's configuration, carried in the executable and built once at start: its names, the
// main window, the embedded page with its content security policy, the link allow lists and the network
// addresses the page links to. Nothing in it is read from disk or changed while the launcher runs.

#include <expected>
#include <string>
#include <string_view>

#include "build_settings/network.hpp"
#include "desktop/assets.hpp"
#include "desktop/link_policy.hpp"
#include "desktop/window_system.hpp"

namespace tess::desktop {

struct AppConfig {
  std::string product_name;  // "Tessaly"
  std::string version;       // the build's launcher version
  std::string identifier;    // "com.tessaly.launcher": names the application's own folders
  WindowSpec main_window;
  EmbeddedAssets assets;
  std::string content_security_policy;  // with the hashes of the embedded scripts
  AllowedHosts hosts;
  std::string page_network;  // page_network_json of the build's web site and the launcher's invite
};

// `discord_invite` is the invite code whose member count the launcher reads (its endpoints'), so that the
// page shows the Discord button exactly when it shows the count.
AppConfig build_app_config(std::string_view discord_invite);

// The network's addresses that the application pages link to: {"site": the web site (the build's, as the
// shell's allow lists) without a trailing "/", "discordInvite": the invite link of the code, "" without
// one}. The pages read it as window.__tess_network.
std::string page_network_json(std::string_view site, std::string_view discord_invite);

// build_app_config on a thread of its own with an 8 MiB stack, the caller waiting for it. The error is
// the text to report: the thread could not start, or it ended without a configuration.
std::expected<AppConfig, std::string> build_app_config_on_own_thread(std::string_view discord_invite);

}  // namespace tess::desktop
