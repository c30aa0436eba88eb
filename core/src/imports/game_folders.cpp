#include "imports/game_folders.hpp"

#include <algorithm>

#include "fs/data_dir.hpp"
#include "imports/text.hpp"
#include "routines/walkers.hpp"

namespace tess::imports {

namespace {

const std::optional<path>& base_folder(const system::KnownFolders& folders, platform::FolderBase base) {
  switch (base) {
    case platform::FolderBase::Roaming: return folders.roaming_for_imports;
    case platform::FolderBase::Local: return folders.local;
    case platform::FolderBase::Profile: return folders.profile;
  }
  return folders.profile;
}

void push_lunar_profiles(std::vector<GameFolder>& list, std::string_view launcher, const path& profiles) {
  for (const path& profile : sorted_subdirectories(profiles)) {
    const std::string profile_name = folder_name_text(profile);
    for (const path& version : sorted_subdirectories(profile)) {
      push_game_folder(list, launcher, profile_name + " " + folder_name_text(version), version);
    }
    push_game_folder(list, launcher, profile_name, profile);
  }
}

void push_feather_base(std::vector<GameFolder>& list, std::string_view launcher, const path& base) {
  for (const path& profile : sorted_subdirectories(base / "profiles")) {
    push_game_folder(list, launcher, folder_name_text(profile), profile);
  }
  push_game_folder(list, launcher, std::nullopt, base);
}

}  // namespace

std::vector<GameFolder> find_other_launchers(const system::KnownFolders& folders,
                                             std::span<const platform::LauncherLocation> locations) {
  std::vector<GameFolder> list;
  for (const platform::LauncherLocation& row : locations) {
    const std::optional<path>& base = base_folder(folders, row.base);
    if (!base) continue;
    path folder = *base;
    for (const std::string_view component : row.path) folder /= component;
    switch (row.form) {
      case platform::LocationForm::Itself: push_game_folder(list, row.launcher, std::nullopt, folder); break;
      case platform::LocationForm::LunarProfiles: push_lunar_profiles(list, row.launcher, folder); break;
      case platform::LocationForm::FeatherBase: push_feather_base(list, row.launcher, folder); break;
      case platform::LocationForm::Instances: push_instances_folder(list, row.launcher, folder, row.candidates); break;
    }
  }
  return list;
}

std::vector<GameFolder> find_other_launchers(const system::KnownFolders& folders) {
  return find_other_launchers(folders, platform::host_launcher_locations());
}

std::vector<path> list_game_folders(const path& data_dir, const system::KnownFolders& folders) {
  std::vector<path> list;
  routines::FolderWalker instances(fs::instances_dir(data_dir));
  while (std::optional<path> instance = routines::next_subdirectory(instances)) list.push_back(std::move(*instance));
  for (GameFolder& other : find_other_launchers(folders)) list.push_back(std::move(other.path));
  return list;
}

bool is_folder(const path& folder) {
  std::error_code ec;
  return std::filesystem::is_directory(folder, ec);
}

void push_game_folder(std::vector<GameFolder>& list, std::string_view launcher, std::optional<std::string> instance,
                      const path& folder) {
  if (!is_folder(folder)) return;
  if (std::ranges::any_of(list, [&](const GameFolder& known) { return known.path == folder; })) return;
  list.push_back(GameFolder{std::string(launcher), folder, std::move(instance)});
}

void push_instances_folder(std::vector<GameFolder>& list, std::string_view launcher, const path& instances,
                           std::span<const std::string_view> candidates) {
  for (const path& instance : sorted_subdirectories(instances)) {
    for (const std::string_view candidate : candidates) {
      const path folder = candidate.empty() ? instance : instance / candidate;
      if (!is_folder(folder)) continue;
      push_game_folder(list, launcher, folder_name_text(instance), folder);
      break;
    }
  }
}

std::vector<path> sorted_subdirectories(const path& folder) {
  std::vector<path> found;
  routines::FolderWalker walker(folder);
  while (std::optional<path> sub = routines::next_subdirectory(walker)) found.push_back(std::move(*sub));
  std::ranges::sort(found);
  return found;
}

std::string folder_name_text(const path& folder) {
  path name = folder.filename();
  if (name.empty()) name = folder.parent_path().filename();  // a path ending in a separator
  if (name == "..") return "";
  return utf8_lossy(name.native());
}

}  // namespace tess::imports
