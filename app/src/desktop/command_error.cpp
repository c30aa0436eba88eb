/*
 * Writes command errors and plain strings through the JSON writer, so quoting and escaping follow
 * it.
 */
#include "desktop/command_error.hpp"

#include "json/json.hpp"

namespace tess::desktop {

std::string json_string(std::string_view text) { return json::write_compact(json::Value(text)); }

std::string CommandError::to_json() const {
  return json::write_compact(json::Value::object({{"code", code}, {"message", message}}));
}

}  // namespace tess::desktop
