#pragma once
// The application's configuration, carried in the executable and built once at start: its names, the
// main window, the embedded page with its content security policy, and the link allow lists. Nothing
// in it is read from disk or changed while the launcher runs.

#include <expected>
#include <string>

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
  std::string page_network;  // page_network_json of this build's settings
};

AppConfig build_app_config();

// The network's addresses that the application pages link to, from the same settings as the shell's
// allow lists: {"site": the web site without a trailing "/", "discordInvite": the invite link, "" when the
// build has no invite}. The pages read it as window.__tess_network.
std::string page_network_json(const build_settings::NetworkSettings& network);

// build_app_config on a thread of its own with an 8 MiB stack, the caller waiting for it. The error is
// the text to report: the thread could not start, or it ended without a configuration.
std::expected<AppConfig, std::string> build_app_config_on_own_thread();

}  // namespace tess::desktop
