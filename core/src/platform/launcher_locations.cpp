#include "platform/launcher_locations.hpp"

namespace tess::platform {

std::span<const LauncherLocation> windows_launcher_locations() {
  using enum FolderBase;
  using enum LocationForm;
  static const std::vector<LauncherLocation> rows{
      {"Minecraft", Roaming, {".minecraft"}, Itself, {}},
      {"Minecraft", Profile, {".minecraft"}, Itself, {}},
      {"Lunar Client", Profile, {".lunarclient", "profiles"}, LunarProfiles, {}},
      {"Feather", Profile, {".feather"}, FeatherBase, {}},
      {"Feather", Profile, {"feather"}, FeatherBase, {}},
      {"CurseForge", Profile, {"curseforge", "minecraft", "Instances"}, Instances, {""}},
      {"CurseForge", Profile, {"Documents", "curseforge", "minecraft", "Instances"}, Instances, {""}},
      {"Technic", Profile, {".technic", "modpacks"}, Instances, {""}},
      {"FTB", Profile, {".ftba", "instances"}, Instances, {""}},
      {"ATLauncher", Profile, {".atlauncher", "instances"}, Instances, {""}},
      {"Modrinth App", Roaming, {"ModrinthApp", "profiles"}, Instances, {""}},
      {"Modrinth App", Roaming, {"com.modrinth.theseus", "profiles"}, Instances, {""}},
      {"Prism Launcher", Roaming, {"PrismLauncher", "instances"}, Instances, {".minecraft", "minecraft"}},
      {"PolyMC", Roaming, {"PolyMC", "instances"}, Instances, {".minecraft", "minecraft"}},
      {"MultiMC", Roaming, {"MultiMC", "instances"}, Instances, {".minecraft", "minecraft"}},
      {"ATLauncher", Roaming, {"ATLauncher", "instances"}, Instances, {".minecraft", ""}},
      {"GDLauncher", Roaming, {"gdlauncher_next", "instances"}, Instances, {""}},
      {"GDLauncher", Roaming, {"gdlauncher_carbon", "data", "instances"}, Instances, {"instance"}},
      {"Technic", Roaming, {".technic", "modpacks"}, Instances, {""}},
      {"XMCL", Roaming, {"xmcl", "instances"}, Instances, {""}},
      {"FTB", Local, {".ftba", "instances"}, Instances, {""}},
  };
  return rows;
}

}  // namespace tess::platform
