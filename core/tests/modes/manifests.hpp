#pragma once
// Small catalog documents for the mode tests, and what the tests read back.

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "error/core_error.hpp"
#include "modes/records.hpp"

namespace tess::test {

inline constexpr std::string_view aurora_art =
    R"("icon":"art/{id}-icon.png","backdrop":{"kind":"aurora","base":"#101010","blobs":["#202020"]},"tint":["#111111","#222222"])";
inline constexpr std::string_view image_art =
    R"("icon":"art/{id}-icon.png","logo":"art/{id}-logo.webp","backdrop":{"kind":"image","src":"art/{id}-back.jpg"},"tint":["#111111","#222222"])";

// One mode object. `art` is the inside of the art object ("{id}" stands for the mode's id); `extra` is
// appended to the mode's keys (begin it with a comma).
inline std::string mode_json(std::string_view id, std::string_view art = aurora_art, std::string_view extra = "") {
  std::string art_text(art);
  for (std::size_t at; (at = art_text.find("{id}")) != std::string::npos;) art_text.replace(at, 4, id);
  return fmt::format(
      R"({{"id":"{}","name":"Mode {}","tagline":"Un mode","minecraft":"1.21.1","server":{{"host":"{}.example","port":25565}},"accent":"#abcdef","art":{{{}}}{}}})",
      id, id, id, art_text, extra);
}

// A schema-1 manifest of these mode values, with `extra` top-level keys (begin it with a comma).
inline std::string manifest_json(const std::vector<std::string>& modes, std::string_view extra = "") {
  return fmt::format(R"({{"schema":1,"modes":[{}]{}}})", fmt::join(modes, ","), extra);
}

inline std::string published_manifest(std::uint64_t published, const std::vector<std::string>& ids) {
  std::vector<std::string> modes;
  for (const auto& id : ids) modes.push_back(mode_json(id));
  return manifest_json(modes, fmt::format(R"(,"published":{})", published));
}

inline std::vector<std::string> ids(const std::vector<modes::GameMode>& modes) {
  std::vector<std::string> out;
  for (const auto& m : modes) out.push_back(m.id);
  return out;
}

// The text of an InvalidData error; anything else shows itself whole, so that the comparison fails.
inline std::string invalid_text(const CoreError& e) {
  const auto* data = e.get_if<error::InvalidData>();
  return data ? data->text : core_error_debug(e);
}

}  // namespace tess::test
