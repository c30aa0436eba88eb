/*
 * Reorders modes by the player's list of ids, moving each found mode out of the input.
 */
#include "modes/order.hpp"

#include <algorithm>
#include <iterator>

namespace tess::modes {

std::vector<GameMode> order_modes(std::vector<GameMode> modes, const std::vector<std::string>& order) {
  std::vector<GameMode> result;
  result.reserve(modes.size());
  for (const auto& id : order) {
    const auto it = std::find_if(modes.begin(), modes.end(), [&](const GameMode& m) { return m.id == id; });
    if (it == modes.end()) continue;
    result.push_back(std::move(*it));
    // Erasing the placed mode means a repeated id finds nothing. Only unplaced modes remain for
    // the tail, still in catalog order.
    modes.erase(it);
  }
  std::move(modes.begin(), modes.end(), std::back_inserter(result));
  return result;
}

}  // namespace tess::modes
