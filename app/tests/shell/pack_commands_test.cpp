#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "fs/read_file.hpp"
#include "shell_rig.hpp"
#include "support/fake_modrinth.hpp"
#include "support/fake_vendor.hpp"

namespace tess::shell::testing {
namespace {

namespace stdfs = std::filesystem;

void write_bytes(const stdfs::path& path, std::string_view bytes) {
  stdfs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string quoted(const stdfs::path& path) { return json::write_compact(std::string(path.native())); }

// The player's home (where the other launchers live) is a temporary folder: set before the application
// starts any thread, so nothing reads the environment while it changes.
struct PackCommands : ::testing::Test {
  test::TempDir home_dir;
  stdfs::path home = home_dir / "Zoé";
  stdfs::path vanilla = home / ".minecraft";
  bool homed = [this] {
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    return true;
  }();
  // The game vendor on loopback: the resource packs' check asks it for the game's client jar.
  test::FakeHttpServer vendor_server;
  test::FakeVendor vendor{vendor_server, test::VendorFixture::small()};
  ShellRig rig{[this](launcher::LauncherSettings& s) { s.endpoints.mojang = vendor.endpoints(); }};
  stdfs::path instances = rig.dir / "instances";
};

TEST_F(PackCommands, OptionsSourcesForAnyModeId) {
  write_bytes(vanilla / "options.txt", "lang:fr_fr\n");
  write_bytes(instances / "beta" / "options.txt", "lang:en_us\n");
  stdfs::last_write_time(vanilla / "options.txt", stdfs::file_time_type::clock::now() + std::chrono::hours(1));
  const std::string listed = rig.call("get_options_sources", R"({"modeId":"no-such-mode"})");
  EXPECT_TRUE(listed.starts_with(R"({"ok":[{"source":"Minecraft","profile":null,"path":)" + quoted(vanilla / "options.txt")))
      << listed;
  EXPECT_NE(listed.find(R"("language":"en_us"}]})"), std::string::npos) << listed;
  EXPECT_EQ(rig.call("get_options_sources", R"({"modeId":"beta"})").find("en_us"), std::string::npos);
}

TEST_F(PackCommands, ImportOptionsChecksTheModeThenTheSlotThenTheFile) {
  write_bytes(vanilla / "options.txt", "lang:fr_fr\nlastServer:x\n");
  const std::string args = R"({"modeId":"alpha","path":)" + quoted(vanilla / "options.txt") + "}";
  EXPECT_EQ(rig.call("import_options", R"({"modeId":"nope","path":"/x/options.txt"})"),
            R"({"err":{"code":"unknown_mode","message":"unknown mode nope"}})");

  ASSERT_TRUE(rig.state->slot.try_begin_activity("beta"));
  EXPECT_EQ(rig.call("import_options", args), R"({"err":{"code":"busy","message":"beta is installing"}})");
  rig.state->slot.clear_activity();

  EXPECT_EQ(rig.call("import_options", R"({"modeId":"alpha","path":"/etc/options.txt"})"),
            R"({"err":{"code":"invalid_data","message":"invalid data: /etc/options.txt is not an options file the launcher offered"}})");
  EXPECT_EQ(rig.call("import_options", args), R"({"ok":null})");
  EXPECT_EQ(fs::read_file(instances / "alpha" / "options.txt").value_or(""), "lang:fr_fr\n");

  // The instance folder cannot be made: a file stands where its parent should be.
  stdfs::remove_all(instances);
  write_bytes(instances, "not a folder");
  const std::string failed = rig.call("import_options", args);
  EXPECT_TRUE(failed.starts_with(R"({"err":{"code":"io","message":)" + json::write_compact(std::string(
                                     (instances / "alpha").native() + ": "))
                                     .substr(0, (instances / "alpha").native().size() + 3)))
      << failed;
  EXPECT_NE(failed.find("(os error "), std::string::npos) << failed;
}

TEST_F(PackCommands, PacksSourcesListsWithoutTheGameFormatWhileTheSlotIsTaken) {
  write_bytes(vanilla / "resourcepacks" / "p.zip", test::zip_bytes({{"pack.mcmeta", R"({"pack":{"pack_format":34}})"}}));
  write_bytes(vanilla / "shaderpacks" / "s.zip", test::zip_bytes({{"shaders/final.fsh", "x"}}));
  write_bytes(vanilla / "config" / "iris.properties", "shaderPack=s.zip\nenableShaders=true\n");
  EXPECT_EQ(rig.call("packs_sources", R"({"modeId":"nope","kind":"shader"})"),
            R"({"err":{"code":"mods","message":"unknown mode nope"}})");
  EXPECT_EQ(rig.call("packs_sources", R"({"modeId":"alpha","kind":"texture"})").find(R"({"ok")"), std::string::npos);

  const std::string shaders = rig.call("packs_sources", R"({"modeId":"alpha","kind":"shader"})");
  EXPECT_TRUE(shaders.starts_with(R"({"ok":[{"kind":"shader","source":"Minecraft","profile":null,"name":"s.zip","path":)" +
                                  quoted(vanilla / "shaderpacks" / "s.zip")))
      << shaders;
  EXPECT_NE(shaders.find(R"("description":"","icon":null,"format":null,"compat":"unknown","enabled":true,"already":false)"),
            std::string::npos)
      << shaders;

  // A game operation under way: nothing is fetched and the resource packs are unchecked.
  ASSERT_TRUE(rig.state->slot.try_begin_activity("beta"));
  const std::string resources = rig.call("packs_sources", R"({"modeId":"alpha","kind":"resource"})");
  EXPECT_NE(resources.find(R"("name":"p.zip")"), std::string::npos) << resources;
  EXPECT_NE(resources.find(R"("format":34,"compat":"unknown")"), std::string::npos) << resources;
  EXPECT_EQ(vendor_server.total_count(), 0u);
  rig.state->slot.clear_activity();

  // With the slot free, the game's pack format is looked up: the vendor is asked.
  EXPECT_NE(rig.call("packs_sources", R"({"modeId":"alpha","kind":"resource"})").find(R"("name":"p.zip")"),
            std::string::npos);
  EXPECT_EQ(vendor_server.count(std::string(test::FakeVendor::kManifestPath)), 1u);
}

TEST_F(PackCommands, PacksImportCopiesAndSwitchesOn) {
  write_bytes(vanilla / "resourcepacks" / "p.zip", "zip");
  write_bytes(vanilla / "options.txt", "resourcePacks:[\"file/p.zip\"]\n");
  const std::string args = R"({"modeId":"alpha","kind":"resource","paths":[)" +
                           quoted(vanilla / "resourcepacks" / "p.zip") + R"(,"/tmp/resourcepacks/x.zip"]})";
  EXPECT_EQ(rig.call("packs_import", R"({"modeId":"nope","kind":"resource","paths":[]})"),
            R"({"err":{"code":"mods","message":"unknown mode nope"}})");
  ASSERT_TRUE(rig.state->slot.try_begin_activity("beta"));
  EXPECT_EQ(rig.call("packs_import", args), R"({"err":{"code":"busy","message":"beta is installing"}})");
  rig.state->slot.clear_activity();
  EXPECT_FALSE(stdfs::exists(instances / "alpha"));

  EXPECT_EQ(rig.call("packs_import", args),
            R"({"ok":{"copied":["p.zip"],"kept":[],"enabled":["p.zip"],"failed":[{"name":"x.zip","code":"invalid_data"}]}})");
  EXPECT_EQ(fs::read_file(instances / "alpha" / "options.txt").value_or(""),
            "resourcePacks:[\"vanilla\",\"file/p.zip\"]\n");
}

}  // namespace
}  // namespace tess::shell::testing
