/*
 * Formats a JSON error, with its line and column when it has a position, and wraps that text as
 * the core's InvalidData failure.
 */
#include "json/json.hpp"

#include <fmt/format.h>

namespace tess::json {

std::string JsonError::to_string() const {
  if (!position) return message;
  return fmt::format("{} at line {} column {}", message, position->line, position->column);
}

CoreError to_core_error(const JsonError& e) { return invalid_data(e.to_string()); }

}  // namespace tess::json
