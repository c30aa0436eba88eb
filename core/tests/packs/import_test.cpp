#include "packs/import.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>

#include "fs/read_file.hpp"
#include "support/fake_modrinth.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace tess::packs {
namespace {

namespace stdfs = std::filesystem;
using Names = std::vector<std::string>;

void write_bytes(const stdfs::path& path, std::string_view bytes) {
  stdfs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string read(const stdfs::path& path) { return fs::read_file(path).value_or("<unreadable>"); }

std::vector<std::pair<std::string, std::string>> failures(const PackImportResult& r) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& f : r.failed) out.emplace_back(f.name, f.code);
  return out;
}

struct Import : ::testing::Test {
  test::TempDir dir;
  stdfs::path home = dir / "Zoé";
  stdfs::path data = dir / "Données" / "TessLauncher";
  std::unique_ptr<launcher::Launcher> launcher = std::move(*launcher::open_launcher(data));
  system::KnownFolders folders{home / ".local/share", home / ".local/share", home / ".local/share", home};
  stdfs::path vanilla = home / ".minecraft";
  stdfs::path instance = data / "instances" / "survie";

  Result<PackImportResult> run(PackKind kind, std::vector<std::string> paths) {
    return import_and_enable_pack(*launcher, folders, "survie", kind, paths);
  }
  std::string rp(std::string_view name) const { return (vanilla / "resourcepacks" / name).native(); }
};

TEST_F(Import, CopiesKeepsRefusesAndSwitchesOnResourcePacks) {
  write_bytes(vanilla / "resourcepacks" / "Dossier" / "pack.mcmeta", "{}");
  write_bytes(vanilla / "resourcepacks" / "Dossier" / "assets" / "été.txt", "x");
  write_bytes(vanilla / "resourcepacks" / "a.zip", test::zip_bytes({{"pack.mcmeta", "{}"}}));
  write_bytes(vanilla / "resourcepacks" / "kept.zip", "source");
  write_bytes(vanilla / "ResourcePacks" / "caps.zip", "x");
  write_bytes(home / "Documents" / "resourcepacks" / "elsewhere.zip", "x");
  stdfs::create_directory_symlink(vanilla / "resourcepacks" / "Dossier", vanilla / "resourcepacks" / "lien");
  write_bytes(vanilla / "options.txt", "resourcePacks:[\"vanilla\",\"file/Dossier\",\"file/kept.zip\"]\n");
  write_bytes(instance / "resourcepacks" / "kept.zip", "mine");
  test::LogCapture log;

  auto result = run(PackKind::Resource, {rp("Dossier"), rp("a.zip"), rp("kept.zip"), rp("missing.zip"),
                                         (vanilla / "ResourcePacks" / "caps.zip").native(),
                                         (home / "Documents" / "resourcepacks" / "elsewhere.zip").native(),
                                         rp("lien"), "/"});
  ASSERT_TRUE(result) << core_error_display(result.error());
  EXPECT_EQ(result->copied, (Names{"Dossier", "a.zip"}));
  EXPECT_EQ(result->kept, Names{"kept.zip"});
  EXPECT_EQ(result->enabled, (Names{"Dossier", "kept.zip"}));
  EXPECT_EQ(failures(*result), (std::vector<std::pair<std::string, std::string>>{
                                   {"missing.zip", "io"}, {"caps.zip", "invalid_data"},
                                   {"elsewhere.zip", "invalid_data"}, {"lien", "invalid_data"}}));

  EXPECT_EQ(read(instance / "resourcepacks" / "Dossier" / "assets" / "été.txt"), "x");
  EXPECT_EQ(read(instance / "resourcepacks" / "kept.zip"), "mine");
  EXPECT_FALSE(stdfs::exists(instance / "resourcepacks" / "a.zip.part"));
  EXPECT_EQ(read(instance / "options.txt"), "resourcePacks:[\"vanilla\",\"file/Dossier\",\"file/kept.zip\"]\n");

  const auto warnings = log.events(log::Level::Warn, "tess_core::packs");
  ASSERT_EQ(warnings.size(), 4u);
  EXPECT_EQ(warnings[0].message, fmt::format("pack import failed: io error at {}: pack not found", rp("missing.zip")));
  EXPECT_EQ(*warnings[1].field("message"),
            fmt::format("pack import refused: invalid data: {} is not a pack the launcher offered",
                        (vanilla / "ResourcePacks" / "caps.zip").native()));

  // Again: everything is kept now, the list already holds both, and the file is written all the same.
  write_bytes(instance / "options.txt", "lang:fr_fr\r\nresourcePacks:[\"file/kept.zip\",\"file/Dossier\"]\r\nfov:1");
  auto again = run(PackKind::Resource, {rp("Dossier"), rp("kept.zip")});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->kept, (Names{"Dossier", "kept.zip"}));
  EXPECT_TRUE(again->enabled.empty());
  EXPECT_EQ(read(instance / "options.txt"), "lang:fr_fr\nresourcePacks:[\"file/kept.zip\",\"file/Dossier\"]\nfov:1\n");
}

TEST_F(Import, ResourcePackListLineIsAddedOrRestartedFromVanilla) {
  write_bytes(vanilla / "resourcepacks" / "Été.zip", "zip");
  write_bytes(vanilla / "options.txt", "resourcePacks:[\"file/Été.zip\"]\n");
  write_bytes(instance / "options.txt", "lang:fr_fr\nlastServer:x\n");
  auto added = run(PackKind::Resource, {rp("Été.zip")});
  ASSERT_TRUE(added);
  EXPECT_EQ(added->enabled, Names{"Été.zip"});
  EXPECT_EQ(read(instance / "options.txt"), "lang:fr_fr\nlastServer:x\nresourcePacks:[\"vanilla\",\"file/Été.zip\"]\n");

  test::LogCapture log;
  write_bytes(instance / "options.txt", "a:1\nresourcePacks:[oops\nb:2\n");
  auto restarted = run(PackKind::Resource, {rp("Été.zip")});
  ASSERT_TRUE(restarted);
  EXPECT_EQ(read(instance / "options.txt"), "a:1\nresourcePacks:[\"vanilla\",\"file/Été.zip\"]\nb:2\n");
  const auto warnings = log.events(log::Level::Warn, "tess_core::packs");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].message.starts_with((instance / "options.txt").native() + ": unreadable resourcePacks line ("))
      << warnings[0].message;
  EXPECT_TRUE(warnings[0].message.ends_with("), starting from vanilla"));
}

TEST_F(Import, NewInstanceIsSeededFromTheSharedOptionsBeforePacksAreSwitchedOn) {
  write_bytes(vanilla / "resourcepacks" / "p.zip", "zip");
  write_bytes(vanilla / "options.txt", "resourcePacks:[\"file/p.zip\"]\n");
  write_bytes(data / "shared" / "options.txt", "lang:de_de\nresourcePacks:[\"file/shared-only\"]\n");
  auto result = run(PackKind::Resource, {rp("p.zip")});
  ASSERT_TRUE(result);
  EXPECT_EQ(read(instance / "options.txt"), "lang:de_de\nresourcePacks:[\"vanilla\",\"file/p.zip\"]\n");
}

TEST_F(Import, OnlyTheFirstActiveShaderPackIsSwitchedOn) {
  const stdfs::path prism = home / ".local/share/PrismLauncher/instances/X/.minecraft";
  write_bytes(vanilla / "shaderpacks" / "BSL.zip", "bsl");
  write_bytes(vanilla / "config" / "iris.properties", "shaderPack=BSL.zip\nenableShaders=true\n");
  write_bytes(prism / "shaderpacks" / "Comp" / "shaders" / "final.fsh", "x");
  write_bytes(prism / "optionsshaders.txt", "shaderPack=Comp\n");
  write_bytes(instance / "config" / "iris.properties", "colorSpace=SRGB\nshaderPack=Old\r\nenableShaders=false\n");
  auto result = run(PackKind::Shader, {(prism / "shaderpacks" / "Comp").native(),
                                       (vanilla / "shaderpacks" / "BSL.zip").native()});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->copied, (Names{"Comp", "BSL.zip"}));
  EXPECT_EQ(result->enabled, Names{"Comp"});
  EXPECT_EQ(read(instance / "config" / "iris.properties"), "colorSpace=SRGB\nshaderPack=Comp\nenableShaders=true\n");
  EXPECT_EQ(read(instance / "shaderpacks" / "Comp" / "shaders" / "final.fsh"), "x");
}

TEST_F(Import, PackFoldersAreCopiedThirtyOneLevelsDeepAndNoFurther) {
  test::LogCapture log;
  stdfs::path deep = vanilla / "resourcepacks" / "Deep";
  stdfs::path deeper = vanilla / "resourcepacks" / "Deeper";
  for (int level = 0; level < 31; ++level) deep /= "d";
  for (int level = 0; level < 32; ++level) deeper /= "d";
  write_bytes(deep / "leaf.txt", "ok");
  write_bytes(deeper / "leaf.txt", "ok");
  stdfs::create_symlink("/etc/hostname", vanilla / "resourcepacks" / "Deep" / "link");
  auto result = run(PackKind::Resource, {rp("Deep"), rp("Deeper")});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->copied, Names{"Deep"});
  EXPECT_EQ(failures(*result), (std::vector<std::pair<std::string, std::string>>{{"Deeper", "invalid_data"}}));
  EXPECT_FALSE(stdfs::exists(instance / "resourcepacks" / "Deeper"));
  EXPECT_FALSE(stdfs::exists(instance / "resourcepacks" / "Deeper.part"));
  EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(instance / "resourcepacks" / "Deep" / "link")));
  const auto warnings = log.events(log::Level::Warn, "tess_core::packs");
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0].message, fmt::format("skipping symlink {} inside a pack", rp("Deep/link")));
  EXPECT_TRUE(warnings[1].message.ends_with(": folder nested deeper than 32 levels")) << warnings[1].message;
}

TEST_F(Import, InstanceFilesThatAreNotUtf8KeepTheirBytes) {
  write_bytes(vanilla / "resourcepacks" / "p.zip", "zip");
  write_bytes(vanilla / "options.txt", "resourcePacks:[\"file/p.zip\"]\n");
  write_bytes(instance / "options.txt", "lang:fr_fr\nkey_\xFF:1\n");
  ASSERT_TRUE(run(PackKind::Resource, {rp("p.zip")}));
  EXPECT_EQ(read(instance / "options.txt"), "lang:fr_fr\nkey_\xFF:1\nresourcePacks:[\"vanilla\",\"file/p.zip\"]\n");

  // An instance file that cannot be read at all is not replaced: the command fails instead.
  stdfs::remove(instance / "options.txt");
  stdfs::create_directories(instance / "options.txt" / "x");
  auto refused = run(PackKind::Resource, {rp("p.zip")});
  ASSERT_FALSE(refused);
  EXPECT_EQ(std::string(error_code(refused.error())), "io");
  EXPECT_TRUE(stdfs::exists(instance / "options.txt" / "x"));
}

}  // namespace
}  // namespace tess::packs
