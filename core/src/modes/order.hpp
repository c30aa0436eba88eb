#pragma once
// The player's arrangement of the mode list: the modes they placed first, in their order, then the
// network's order for the rest.

#include <string>
#include <vector>

#include "modes/game_mode.hpp"

namespace tess::modes {

// Each mode exactly once: those named by `order` (exact ids; unknown or repeated ids passed over), then
// the others in catalog order.
std::vector<GameMode> order_modes(std::vector<GameMode> modes, const std::vector<std::string>& order);

}  // namespace tess::modes
