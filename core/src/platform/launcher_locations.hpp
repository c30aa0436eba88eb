#pragma once
// Where other game launchers keep their game folders, as a table of rows worked in order. Each row names a
// launcher, the user folder it starts from (roaming or local application data, or the home folder), the
// path below it and how the folder found there is read. Windows and Linux keep these folders in different
// places: the host's table is what the imports search; the Windows table stays available so its rules can
// be checked on any machine.

#include <span>
#include <string_view>
#include <vector>

namespace tess::platform {

enum class FolderBase { Roaming, Local, Profile };

enum class LocationForm {
  Itself,         // the folder is a game folder
  LunarProfiles,  // a folder of profiles, each with game folders of its own below it
  FeatherBase,    // a game folder with further game folders under "profiles"
  Instances,      // a folder of instances; each holds its game folder at one of the candidate sub-paths
};

struct LauncherLocation {
  std::string_view launcher;  // the label the page shows
  FolderBase base{};
  std::vector<std::string_view> path;  // components below the base
  LocationForm form{};
  // Instances only: sub-paths of an instance tried in order; "" is the instance folder itself.
  std::vector<std::string_view> candidates;
};

// The launchers' folders on Windows, below its known folders.
std::span<const LauncherLocation> windows_launcher_locations();
// The launchers' folders on the system this build runs on.
std::span<const LauncherLocation> host_launcher_locations();

}  // namespace tess::platform
