#pragma once
// The application's configuration, carried in the executable and built once at start: its names, the
// main window, the embedded page with its content security policy, and the link allow lists. Nothing
// in it is read from disk or changed while the launcher runs.

#include <expected>
#include <string>

#include "desktop/assets.hpp"
#include "desktop/link_policy.hpp"
#include "desktop/window_system.hpp"

namespace tess::desktop {

struct AppConfig {
  std::string product_name;  // "Tessaly"
  std::string version;       // "0.1.16"
  std::string identifier;    // "com.tessaly.launcher": names the application's own folders
  WindowSpec main_window;
  EmbeddedAssets assets;
  std::string content_security_policy;  // with the hashes of the embedded scripts
  AllowedHosts hosts;
};

AppConfig build_app_config();

// build_app_config on a thread of its own with an 8 MiB stack, the caller waiting for it. The error is
// the text to report: the thread could not start, or it ended without a configuration.
std::expected<AppConfig, std::string> build_app_config_on_own_thread();

}  // namespace tess::desktop
