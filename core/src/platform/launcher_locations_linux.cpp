#include "platform/launcher_locations.hpp"

namespace tess::platform {

// On Linux the roaming and local folders are both the data home (~/.local/share), where the Qt, Tauri and
// Electron launchers keep their data. Launchers that live in a hidden folder of the home folder keep it
// there on Linux too; the Windows-only places (the vanilla and Technic folders in roaming data, FTB in local
// data) are left out, and the Flatpak builds' folders under ~/.var/app are added after their native ones.
std::span<const LauncherLocation> host_launcher_locations() {
  using enum FolderBase;
  using enum LocationForm;
  static const std::vector<LauncherLocation> rows{
      {"Minecraft", Profile, {".minecraft"}, Itself, {}},
      {"Minecraft", Profile, {".var", "app", "com.mojang.Minecraft", ".minecraft"}, Itself, {}},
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
      {"Prism Launcher",
       Profile,
       {".var", "app", "org.prismlauncher.PrismLauncher", "data", "PrismLauncher", "instances"},
       Instances,
       {".minecraft", "minecraft"}},
      {"PolyMC", Roaming, {"PolyMC", "instances"}, Instances, {".minecraft", "minecraft"}},
      {"MultiMC", Roaming, {"multimc", "instances"}, Instances, {".minecraft", "minecraft"}},
      {"ATLauncher", Roaming, {"ATLauncher", "instances"}, Instances, {".minecraft", ""}},
      {"GDLauncher", Roaming, {"gdlauncher_next", "instances"}, Instances, {""}},
      {"GDLauncher", Roaming, {"gdlauncher_carbon", "data", "instances"}, Instances, {"instance"}},
      {"XMCL", Roaming, {"xmcl", "instances"}, Instances, {""}},
  };
  return rows;
}

}  // namespace tess::platform
