#pragma once
// The application's own folders (web storage and cache), named after its identifier under the XDG data
// and cache homes; empty or relative XDG variables are ignored.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tess::desktop {

struct AppFolders {
  std::filesystem::path data;   // $XDG_DATA_HOME/<identifier> or ~/.local/share/<identifier>
  std::filesystem::path cache;  // $XDG_CACHE_HOME/<identifier> or ~/.cache/<identifier>
};

std::expected<AppFolders, std::string> app_folders(std::string_view identifier);

}  // namespace tess::desktop
