/*
 * Reads the /proc/self/exe link to name this program's file, turning a failed read into an error
 * text.
 */
#include "desktop/executable.hpp"

#include <system_error>

namespace tess::desktop {

std::expected<std::filesystem::path, std::string> this_executable() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected("cannot find this program's file: " + ec.message());
  return path;
}

}  // namespace tess::desktop
