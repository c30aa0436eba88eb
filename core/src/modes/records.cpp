#include "modes/records.hpp"

namespace tess::json {

std::expected<modes::AccountKinds, JsonError> Custom<modes::AccountKinds>::from_value(const Value& value) {
  auto elements = json::from_value<std::vector<Value>>(value);
  if (!elements) return std::unexpected(std::move(elements.error()));
  modes::AccountKinds accepted{.kinds = {}};
  for (const Value& element : *elements) {
    if (auto kind = json::from_value<accounts::AccountKind>(element)) accepted.kinds.push_back(*kind);
  }
  return accepted;
}

Value Custom<modes::AccountKinds>::to_value(const modes::AccountKinds& kinds) {
  return json::to_value(kinds.kinds);
}

}  // namespace tess::json

namespace tess::modes {

std::expected<RawManifest, json::JsonError> read_raw_manifest_json(std::string_view bytes) {
  return json::read_bytes<RawManifest>(bytes);
}

std::expected<std::uint64_t, json::JsonError> read_stamp_json(std::string_view bytes) {
  auto stamp = json::read_bytes<Stamp>(bytes);
  if (!stamp) return std::unexpected(std::move(stamp.error()));
  return stamp->published;
}

std::expected<GameMode, json::JsonError> game_mode_from_value(const json::Value& value) {
  return json::from_value<GameMode>(value);
}

ModePage mode_page(const GameMode& mode) {
  return ModePage{.id = mode.id,
                  .name = mode.name,
                  .tagline = mode.tagline,
                  .minecraft = mode.minecraft,
                  .server = mode.server,
                  .accounts = mode.accounts.kinds,
                  .accent = mode.accent,
                  .recommended_ram_mb = mode.recommended_ram_mb,
                  .available = mode.available,
                  .art = mode.art};
}

}  // namespace tess::modes
