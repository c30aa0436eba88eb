/*
 * Turns the presence input into a Discord activity. It gives none when presence is off or when the
 * launcher is idle and hidden; otherwise the status alternative picks the shape, then the type and
 * the link buttons are added. build_presence_links takes the invite from the network settings and
 * the download address from a build macro.
 */
#include "presence/activity.hpp"

#include <type_traits>

#include "build_settings/network.hpp"

namespace tess::presence {

namespace {

json::Value mode_assets(std::string_view mode_id, const std::string& name) {
  return json::Value::object({{"large_image", mode_asset_key(mode_id)},
                              {"large_text", name},
                              {"small_image", "logo"},
                              {"small_text", "Tessaly Launcher"}});
}

}  // namespace

PresenceLinks build_presence_links() {
  return PresenceLinks{.discord_invite = build_settings::discord_invite_link(build_settings::network_settings()),
                       .download_site = TESS_LAUNCHER_DOWNLOAD_URL};
}

// Only ASCII capitals are lowered, so "Sky-Wars" becomes "sky_wars" and every other byte passes
// unchanged.
std::string mode_asset_key(std::string_view mode_id) {
  std::string key(mode_id);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '-') c = '_';
  }
  return key;
}

std::optional<json::Value> activity_json(const PresenceInput& input, const PresenceLinks& links) {
  if (!input.enabled) return std::nullopt;
  // Installing and playing stay shown while the launcher is hidden; only the idle launcher status
  // is dropped.
  if (std::holds_alternative<InLauncher>(input.status) && !input.visible) return std::nullopt;

  json::Value activity = std::visit(
      [](const auto& status) {
        using S = std::decay_t<decltype(status)>;
        if constexpr (std::is_same_v<S, InLauncher>) {
          return json::Value::object({{"details", "Dans le launcher"},
                                      {"assets", json::Value::object({{"large_image", "logo"}, {"large_text", "Tessaly"}})}});
        } else if constexpr (std::is_same_v<S, InstallingPresence>) {
          return json::Value::object({{"details", "Installe " + status.mode_name},
                                      {"state", "Prépare la partie"},
                                      {"assets", mode_assets(status.mode_id, status.mode_name)}});
        } else {
          // Any alternative other than the two above is taken as playing, and its start_ms lets
          // Discord show the time elapsed.
          return json::Value::object({{"details", status.mode_name},
                                      {"state", "Sur " + status.host},
                                      {"timestamps", json::Value::object({{"start", status.start_ms}})},
                                      {"assets", mode_assets(status.mode_id, status.mode_name)}});
        }
      },
      input.status);
  // Set after the visit so that every shape gets it.
  activity["type"] = 0;
  json::Value buttons = json::Value::array({});
  // With no invite only the download button remains, so the download button is always the last.
  if (!links.discord_invite.empty()) {
    buttons.push_back(json::Value::object({{"label", "Rejoindre le Discord"}, {"url", links.discord_invite}}));
  }
  buttons.push_back(json::Value::object({{"label", "Télécharger le launcher"}, {"url", links.download_site}}));
  activity["buttons"] = std::move(buttons);
  return activity;
}

}  // namespace tess::presence
