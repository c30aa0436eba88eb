#include "imports/game_folders.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "imports/text.hpp"
#include "support/temp_dir.hpp"

namespace tess::imports {
namespace {

namespace stdfs = std::filesystem;
using platform::windows_launcher_locations;

struct Home {
  test::TempDir dir;
  stdfs::path profile = dir / "Élodie";
  stdfs::path roaming = profile / "AppData" / "Roaming";
  stdfs::path local = profile / "AppData" / "Local";

  system::KnownFolders folders() const { return {roaming, local, roaming, profile}; }
  stdfs::path make(const stdfs::path& folder) const {
    stdfs::create_directories(folder);
    return folder;
  }
};

GameFolder found(std::string launcher, stdfs::path path, std::optional<std::string> instance = std::nullopt) {
  return GameFolder{std::move(launcher), std::move(path), std::move(instance)};
}

TEST(GameFolders, VanillaFoldersRoamingFirstEachOnce) {
  Home home;
  EXPECT_TRUE(find_other_launchers(home.folders(), windows_launcher_locations()).empty());

  const stdfs::path roaming_mc = home.make(home.roaming / ".minecraft");
  EXPECT_EQ(find_other_launchers(home.folders(), windows_launcher_locations()),
            std::vector{found("Minecraft", roaming_mc)});

  const stdfs::path profile_mc = home.make(home.profile / ".minecraft");
  EXPECT_EQ(find_other_launchers(home.folders(), windows_launcher_locations()),
            (std::vector{found("Minecraft", roaming_mc), found("Minecraft", profile_mc)}));

  // The profile and roaming folders being one folder: rows 1 and 2 name the same path, listed once.
  const system::KnownFolders same{home.profile, home.local, home.profile, home.profile};
  EXPECT_EQ(find_other_launchers(same, windows_launcher_locations()), std::vector{found("Minecraft", profile_mc)});
}

TEST(GameFolders, InstancesFoldersPickTheirCandidatesInOrder) {
  Home home;
  const stdfs::path prism = home.roaming / "PrismLauncher" / "instances";
  home.make(prism / "Both" / ".minecraft");
  home.make(prism / "Both" / "minecraft");
  const stdfs::path plain = home.make(prism / "Plain" / "minecraft");
  home.make(prism / "Neither" / "saves");
  std::ofstream(prism / "instgroups.json") << "{}";
  const stdfs::path atl = home.make(home.roaming / "ATLauncher" / "instances" / "Vanilla Plus");
  home.make(home.roaming / "gdlauncher_carbon" / "data" / "instances" / "NoInstanceSub" / "other");
  const stdfs::path carbon = home.make(home.roaming / "gdlauncher_carbon" / "data" / "instances" / "Ok" / "instance");
  const stdfs::path ftb = home.make(home.local / ".ftba" / "instances" / "Skies");

  EXPECT_EQ(find_other_launchers(home.folders(), windows_launcher_locations()),
            (std::vector{found("Prism Launcher", prism / "Both" / ".minecraft", "Both"),
                         found("Prism Launcher", plain, "Plain"), found("ATLauncher", atl, "Vanilla Plus"),
                         found("GDLauncher", carbon, "Ok"), found("FTB", ftb, "Skies")}));
}

TEST(GameFolders, InstancesInByteOrderLinksCountAndAreOtherPaths) {
  Home home;
  const stdfs::path technic = home.profile / ".technic" / "modpacks";
  const stdfs::path upper = home.make(technic / "B");
  const stdfs::path lower = home.make(technic / "a");
  const stdfs::path elsewhere = home.make(home.dir / "ailleurs");
  stdfs::create_directory_symlink(elsewhere, technic / "c-link");

  EXPECT_EQ(sorted_subdirectories(technic), (std::vector{upper, lower, technic / "c-link"}));
  EXPECT_EQ(find_other_launchers(home.folders(), windows_launcher_locations()),
            (std::vector{found("Technic", upper, "B"), found("Technic", lower, "a"),
                         found("Technic", technic / "c-link", "c-link")}));
  EXPECT_TRUE(sorted_subdirectories(home.dir / "missing").empty());
}

TEST(GameFolders, LunarProfilesAndFeatherBases) {
  Home home;
  const stdfs::path lunar = home.profile / ".lunarclient" / "profiles";
  const stdfs::path version = home.make(lunar / "default" / "1.20");
  const stdfs::path feather = home.make(home.profile / ".feather");
  const stdfs::path feather_profile = home.make(home.profile / "feather" / "profiles" / "pvp");

  EXPECT_EQ(find_other_launchers(home.folders(), windows_launcher_locations()),
            (std::vector{found("Lunar Client", version, "default 1.20"),
                         found("Lunar Client", lunar / "default", "default"), found("Feather", feather),
                         found("Feather", feather_profile, "pvp"), found("Feather", home.profile / "feather")}));
}

TEST(GameFolders, AbsentKnownFoldersSkipTheirRows) {
  Home home;
  home.make(home.profile / ".minecraft");
  home.make(home.roaming / "PolyMC" / "instances" / "x" / ".minecraft");
  const system::KnownFolders no_roaming{std::nullopt, home.local, std::nullopt, home.profile};
  EXPECT_EQ(find_other_launchers(no_roaming, windows_launcher_locations()),
            std::vector{found("Minecraft", home.profile / ".minecraft")});
}

TEST(GameFolders, LinuxLocationsOfTheHost) {
  // On Linux the roaming folder is the data home; the launchers keep their folders where they really live.
  test::TempDir dir;
  const stdfs::path home = dir / "maison";
  const stdfs::path data = home / ".local" / "share";
  const system::KnownFolders folders{data, data, data, home};
  for (const stdfs::path& p : {home / ".minecraft", data / "PrismLauncher" / "instances" / "Fabulous" / "minecraft",
                               data / "multimc" / "instances" / "Old" / ".minecraft",
                               home / ".var" / "app" / "org.prismlauncher.PrismLauncher" / "data" / "PrismLauncher" /
                                   "instances" / "Flat" / ".minecraft",
                               data / "ModrinthApp" / "profiles" / "Survie été", data / ".minecraft"}) {
    stdfs::create_directories(p);
  }
  EXPECT_EQ(find_other_launchers(folders),
            (std::vector{found("Minecraft", home / ".minecraft"),
                         found("Modrinth App", data / "ModrinthApp" / "profiles" / "Survie été", "Survie été"),
                         found("Prism Launcher", data / "PrismLauncher" / "instances" / "Fabulous" / "minecraft",
                               "Fabulous"),
                         found("Prism Launcher",
                               home / ".var" / "app" / "org.prismlauncher.PrismLauncher" / "data" / "PrismLauncher" /
                                   "instances" / "Flat" / ".minecraft",
                               "Flat"),
                         found("MultiMC", data / "multimc" / "instances" / "Old" / ".minecraft", "Old")}));
}

TEST(GameFolders, ImportFoldersAreTheInstancesThenTheOtherLaunchers) {
  Home home;
  const stdfs::path data = home.make(home.dir / "Données" / "TessLauncher");
  const stdfs::path survie = home.make(data / "instances" / "survie");
  std::ofstream(data / "instances" / "note.txt") << "x";
  const stdfs::path vanilla = home.make(home.profile / ".minecraft");
  // The host's table reads the home folder's .minecraft on either system.
  EXPECT_EQ(list_game_folders(data, home.folders()), (std::vector<stdfs::path>{survie, vanilla}));
  EXPECT_EQ(list_game_folders(home.dir / "nowhere", home.folders()), std::vector<stdfs::path>{vanilla});
}

TEST(GameFolders, FolderNamesAsText) {
  EXPECT_EQ(folder_name_text("/a/Été"), "Été");
  EXPECT_EQ(folder_name_text("/a/b/"), "b");
  EXPECT_EQ(folder_name_text("/"), "");
  EXPECT_EQ(folder_name_text("/a/.."), "");
  EXPECT_EQ(folder_name_text(stdfs::path("/a/x\xFFy")), "x\xEF\xBF\xBDy");
}

TEST(Text, LinesSplitAtLineFeedsWithoutAFinalEmptyLine) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(split_lines(""), V{});
  EXPECT_EQ(split_lines("a\r\nb\n"), (V{"a", "b"}));
  EXPECT_EQ(split_lines("a\n\nb\r"), (V{"a", "", "b\r"}));
  EXPECT_EQ(split_lines("\n"), V{""});
}

}  // namespace
}  // namespace tess::imports
