/*
 * Decodes index text into a PackIndex through the Record tables declared in its header.
 */
#include "mods/pack_index.hpp"

namespace tess::mods {

std::expected<PackIndex, json::JsonError> read_pack_index_json(std::string_view text) {
  return json::read_text<PackIndex>(text);
}

}  // namespace tess::mods
