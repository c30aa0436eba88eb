#pragma once
// An options file of another game folder that the player may copy into a mode's instance.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/json.hpp"

namespace tess::options {

struct OptionsSource {
  std::string source;                  // the launcher the file comes from
  std::optional<std::string> profile;  // the instance or profile inside it
  std::string path;  // the file's path as the system gives it; the page needs it to be UTF-8
  std::uint64_t modified_ms = 0;
  std::optional<std::string> language;  // the file's "lang:" value
};

}  // namespace tess::options

template <>
struct tess::json::Record<tess::options::OptionsSource> {
  using T = tess::options::OptionsSource;
  static constexpr std::string_view name = "OptionsSource";
  static constexpr auto fields = std::tuple{
      field("source", &T::source, Absent::Required), field("profile", &T::profile, Absent::Optional),
      field("path", &T::path, Absent::Required), field("modifiedMs", &T::modified_ms, Absent::Required),
      field("language", &T::language, Absent::Optional)};
};
