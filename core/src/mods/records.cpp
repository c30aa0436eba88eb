/*
 * Decodes mods.json and mods.lock.json bytes into their records using the field tables declared in
 * records.hpp.
 */
#include "mods/records.hpp"

namespace tess::mods {

std::expected<PlayerMods, json::JsonError> read_player_mods_json(std::string_view bytes) {
  return json::read_bytes<PlayerMods>(bytes);
}

std::expected<ModsLock, json::JsonError> read_mods_lock_json(std::string_view bytes) {
  return json::read_bytes<ModsLock>(bytes);
}

}  // namespace tess::mods
