/*
 * Moves a config file that fails to parse to its name plus ".broken" and logs one warning either
 * way, so loading can fall back to the defaults.
 */
#include "config/json_file.hpp"

#include <fmt/format.h>

#include "log/log.hpp"

namespace tess::config {

void quarantine_unparsable(const std::filesystem::path& path, const json::JsonError& error) {
  std::filesystem::path broken = path;
  broken += ".broken";
  std::error_code ec;
  // The error_code overload keeps a failed rename from throwing; the file then stays where it is,
  // and the warning carries the OS message.
  std::filesystem::rename(path, broken, ec);
  if (!ec) {
    log::warn("tess_core::config",
              log::formatted("{} does not parse ({}); moved to {} and starting from defaults", path.native(),
                             error.to_string(), broken.native()));
  } else {
    log::warn(
        "tess_core::config",
        log::formatted("{} does not parse ({}) and could not be moved aside ({}); starting from defaults",
                       path.native(), error.to_string(), IoSource::os(ec.value()).message()));
  }
}

}  // namespace tess::config
