#pragma once
// What Discord shows for the presence input: the activity object sent with SET_ACTIVITY, or nothing when
// presence is off or there is nothing worth showing (the launcher hidden in the tray, no game operation).

#include <optional>
#include <string>
#include <string_view>

#include "json/value.hpp"
#include "presence/input.hpp"

namespace tess::presence {

// The addresses behind the activity's two buttons.
struct PresenceLinks {
  std::string discord_invite;  // the network's Discord server; "" when the build has none (no button then)
  std::string download_site;   // where the launcher is downloaded
};

// The links this build was made with.
PresenceLinks build_presence_links();

// The name under which Discord keeps a mode's art: the id lower-cased, "-" turned into "_".
std::string mode_asset_key(std::string_view mode_id);

std::optional<json::Value> activity_json(const PresenceInput& input, const PresenceLinks& links);

}  // namespace tess::presence
