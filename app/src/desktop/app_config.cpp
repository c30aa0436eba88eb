/*
 * Assembles the application's fixed configuration from the build settings and the embedded asset
 * table. It can also do this on a separate thread with an explicitly sized stack. The threaded
 * variant waits for its worker, so the caller gets either the same result as a direct call or an
 * error text.
 */
#include "desktop/app_config.hpp"

#include <pthread.h>

#include <optional>

#include "build_settings/version.hpp"
#include "desktop/command_error.hpp"
#include "desktop/content_security_policy.hpp"
#include "desktop/window_commands.hpp"

namespace tess::desktop {

namespace {

// Stack size for the configuration thread: 8 × 1024 × 1024 bytes, the 8MiB named in the error
// text.
constexpr std::size_t kConfigStack = 8 * 1024 * 1024;

}  // namespace

AppConfig build_app_config(std::string_view discord_invite) {
  // Fetched once so that the assets stored in the configuration and the script hashes given to the
  // policy come from the same table.
  const EmbeddedAssets assets = embedded_assets();
  return AppConfig{.product_name = "Tessaly",
                   .version = std::string(build_settings::launcher_version()),
                   .identifier = "com.tessaly.launcher",
                   .main_window = main_window_spec(),
                   .assets = assets,
                   .content_security_policy = content_security_policy(assets.script_hashes),
                   .hosts = default_allowed_hosts(),
                   .page_network = page_network_json(build_settings::network_settings().web_root_url, discord_invite)};
}

std::string page_network_json(std::string_view site, std::string_view discord_invite) {
  while (site.ends_with('/')) site.remove_suffix(1);
  return R"({"site":)" + json_string(site) + R"(,"discordInvite":)" +
         json_string(build_settings::discord_invite_link(discord_invite)) + "}";
}

std::expected<AppConfig, std::string> build_app_config_on_own_thread(std::string_view discord_invite) {
  // The only state shared with the worker, which reads the invite and fills `built`. The
  // pthread_join below orders that write before the caller reads `built`.
  struct Job {
    std::string_view discord_invite;
    std::optional<AppConfig> built;
  } job{discord_invite, std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kConfigStack);
  pthread_t thread{};
  const int rc = pthread_create(
      &thread, &attr,
      [](void* data) -> void* {
        auto* asked = static_cast<Job*>(data);
        // No exception may leave the thread function, so any failure is caught here and shows up
        // as an empty `built`.
        try {
          asked->built.emplace(build_app_config(asked->discord_invite));
        } catch (...) {
          // Reported by the caller as a thread that ended without a configuration.
        }
        return nullptr;
      },
      &job);
  // The attributes are destroyed before the check, so neither path leaks them. If creation failed,
  // no thread exists to join.
  pthread_attr_destroy(&attr);
  if (rc != 0) return std::unexpected("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);
  if (!job.built) return std::unexpected("the configuration thread ended without a configuration");
  return std::move(*job.built);
}

}  // namespace tess::desktop
