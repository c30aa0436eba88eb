#pragma once
// Turns the bytes of a catalog manifest into the modes the catalog may hold. Each mode is read and checked
// by itself: one bad row costs that row (with a warning), and the manifest fails as a whole only when it is
// not a manifest, has another schema, or leaves no mode standing. Relative art addresses come out absolute.

#include <string>
#include <string_view>
#include <vector>

#include "error/core_error.hpp"
#include "modes/game_mode.hpp"
#include "modes/url.hpp"

namespace tess::modes {

// 1 to 40 bytes of a-z, 0-9 and "-", not beginning with "-": always one plain path component.
bool is_valid_mode_id(std::string_view id);

// The accepted modes in manifest order, never empty; art URLs are resolved against `manifest_url` and
// client mods must be served below `client_mod_base`. InvalidData with the reader's text,
// "modes manifest schema {n} (this launcher reads 1)" or "modes manifest lists no usable mode".
Result<std::vector<GameMode>> parse_modes_manifest(std::string_view bytes, const Url& manifest_url,
                                                   std::string_view client_mod_base);

}  // namespace tess::modes
