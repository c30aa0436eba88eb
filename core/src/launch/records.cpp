/*
 * Parses running.json bytes through the RunningGame field table, where all four fields are
 * required.
 */
#include "launch/records.hpp"

namespace tess::launch {

std::expected<RunningGame, json::JsonError> read_running_game_json(std::string_view bytes) {
  return json::read_bytes<RunningGame>(bytes);
}

}  // namespace tess::launch
