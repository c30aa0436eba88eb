#include "desktop/app_config.hpp"

#include <pthread.h>

#include <optional>

#include "build_settings/version.hpp"
#include "desktop/command_error.hpp"
#include "desktop/content_security_policy.hpp"
#include "desktop/window_commands.hpp"

namespace tess::desktop {

namespace {

constexpr std::size_t kConfigStack = 8 * 1024 * 1024;

}  // namespace

AppConfig build_app_config() {
  const EmbeddedAssets assets = embedded_assets();
  return AppConfig{.product_name = "Tessaly",
                   .version = std::string(build_settings::launcher_version()),
                   .identifier = "com.tessaly.launcher",
                   .main_window = main_window_spec(),
                   .assets = assets,
                   .content_security_policy = content_security_policy(assets.script_hashes),
                   .hosts = default_allowed_hosts(),
                   .page_network = page_network_json(build_settings::network_settings())};
}

std::string page_network_json(const build_settings::NetworkSettings& network) {
  std::string_view site = network.web_root_url;
  while (site.ends_with('/')) site.remove_suffix(1);
  return R"({"site":)" + json_string(site) + R"(,"discordInvite":)" +
         json_string(build_settings::discord_invite_link(network)) + "}";
}

std::expected<AppConfig, std::string> build_app_config_on_own_thread() {
  std::optional<AppConfig> built;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kConfigStack);
  pthread_t thread{};
  const int rc = pthread_create(
      &thread, &attr,
      [](void* out) -> void* {
        try {
          static_cast<std::optional<AppConfig>*>(out)->emplace(build_app_config());
        } catch (...) {
          // Reported by the caller as a thread that ended without a configuration.
        }
        return nullptr;
      },
      &built);
  pthread_attr_destroy(&attr);
  if (rc != 0) return std::unexpected("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);
  if (!built) return std::unexpected("the configuration thread ended without a configuration");
  return std::move(*built);
}

}  // namespace tess::desktop
