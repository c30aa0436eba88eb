/*
 * Resolves the data and cache folders by the XDG rules, each as its base folder joined with the
 * identifier. The whole call fails if either base cannot be found.
 */
#include "desktop/app_folders.hpp"

#include <cstdlib>

namespace tess::desktop {

namespace {

std::expected<std::filesystem::path, std::string> xdg_home(const char* variable, const char* fallback) {
  // Only a value starting with "/" counts; an unset, empty or relative variable falls through to
  // HOME.
  if (const char* v = std::getenv(variable); v != nullptr && v[0] == '/') return std::filesystem::path(v);
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    return std::filesystem::path(home) / fallback;
  }
  return std::unexpected(std::string("cannot resolve ") + variable + ": HOME is not set");
}

}  // namespace

std::expected<AppFolders, std::string> app_folders(std::string_view identifier) {
  auto data = xdg_home("XDG_DATA_HOME", ".local/share");
  if (!data) return std::unexpected(data.error());
  auto cache = xdg_home("XDG_CACHE_HOME", ".cache");
  if (!cache) return std::unexpected(cache.error());
  return AppFolders{*data / identifier, *cache / identifier};
}

}  // namespace tess::desktop
