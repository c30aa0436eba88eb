#pragma once
// The rejection of a launcher command as the page receives it: a stable snake_case code and an
// information message, written as {"code": ..., "message": ...} in that order.

#include <string>
#include <string_view>

namespace tess::desktop {

struct CommandError {
  std::string code;
  std::string message;

  std::string to_json() const;
  friend bool operator==(const CommandError&, const CommandError&) = default;
};

// A JSON string literal of the text (quotes included).
std::string json_string(std::string_view text);

}  // namespace tess::desktop
