/*
 * JSON conversions the field tables cannot express: a strict reader for 16-bit ports and a lenient
 * reader for account kinds. It also holds thin wrappers that read a manifest, its stamp or a
 * single mode from bytes, and the page's projection of a mode.
 */
#include "modes/records.hpp"

#include <limits>

#include "json/detail/engine.hpp"

namespace tess::json {

// Only an unsigned value up to 65535 is accepted. 65536 fails as an invalid value, and so does any
// value the engine holds as signed. Floats, booleans and strings fail as the wrong type.
std::expected<std::uint16_t, JsonError> Custom<std::uint16_t>::from_value(const Value& value) {
  constexpr std::string_view kU16 = "u16";
  auto refuse = [](std::string message) {
    return std::unexpected(JsonError{.message = std::move(message), .position = {}});
  };
  if (const std::uint64_t* u = value.if_u64()) {
    if (*u > std::numeric_limits<std::uint16_t>::max())
      return refuse(detail::invalid_value(detail::describe_u64(*u), kU16));
    return static_cast<std::uint16_t>(*u);
  }
  if (const std::int64_t* i = value.if_i64())
    return refuse(detail::invalid_value(detail::describe_i64(*i), kU16));
  if (const double* f = value.if_f64()) return refuse(detail::invalid_type(detail::describe_f64(*f), kU16));
  if (const bool* b = value.if_bool()) return refuse(detail::invalid_type(detail::describe_bool(*b), kU16));
  if (const std::string* s = value.if_string())
    return refuse(detail::invalid_type(detail::describe_string(*s), kU16));
  // Reached only for null, arrays and objects; anything not null or an array is reported as "map".
  const char* found = value.is_null() ? "null" : value.if_array() ? "sequence" : "map";
  return refuse(detail::invalid_type(found, kU16));
}

std::expected<modes::AccountKinds, JsonError> Custom<modes::AccountKinds>::from_value(const Value& value) {
  // A value that is not a list fails the whole mode. The default pair of kinds applies only when
  // the field is absent. An empty list, or one of only unknown kinds, yields an empty list.
  auto elements = json::from_value<std::vector<Value>>(value);
  if (!elements) return std::unexpected(std::move(elements.error()));
  modes::AccountKinds accepted{.kinds = {}};
  for (const Value& element : *elements) {
    // An element that does not read as a known kind is dropped without an error.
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
  // `published` is Defaulted, so a document without it reads as 0 rather than failing.
  auto stamp = json::read_bytes<Stamp>(bytes);
  if (!stamp) return std::unexpected(std::move(stamp.error()));
  return stamp->published;
}

std::expected<GameMode, json::JsonError> game_mode_from(const json::Unbound& element) {
  return element.bind<GameMode>();
}

ModePage mode_page(const GameMode& mode) {
  // Leaves out `players_key`, `news_tag` and `client_mod`, and flattens the account kinds to their
  // plain list.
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
