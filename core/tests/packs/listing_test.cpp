#include "packs/listing.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>

#include "packs/enabled.hpp"
#include "support/fake_modrinth.hpp"
#include "support/temp_dir.hpp"

namespace tess::packs {
namespace {

namespace stdfs = std::filesystem;

void write_bytes(const stdfs::path& path, std::string_view bytes) {
  stdfs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string resource_meta(int format, std::string_view description = "") {
  return fmt::format(R"({{"pack":{{"pack_format":{},"description":"{}"}}}})", format, description);
}

modes::GameMode mode(std::string id, std::string name) {
  modes::GameMode m;
  m.id = std::move(id);
  m.name = std::move(name);
  return m;
}

struct Packs : ::testing::Test {
  test::TempDir dir;
  stdfs::path home = dir / "Zoé";
  stdfs::path data = dir / "Données" / "TessLauncher";
  system::KnownFolders folders{home / ".local/share", home / ".local/share", home / ".local/share", home};
  stdfs::path vanilla = home / ".minecraft";
  stdfs::path prism = home / ".local/share/PrismLauncher/instances/Fête/.minecraft";
  std::vector<modes::GameMode> catalog{mode("survie", "Survie"), mode("pvp", "PvP")};

  std::vector<PackSource> list(PackKind kind, std::optional<PackFormat> game = PackFormat{34, 0}) const {
    return list_pack_sources(kind, folders, data, catalog, "survie", game);
  }
};

std::vector<std::string> names_of(const std::vector<PackSource>& packs) {
  std::vector<std::string> names;
  for (const PackSource& p : packs) names.push_back(p.name + "@" + p.source);
  return names;
}

TEST(EnabledPacks, ResourcePackListAndActiveShaderPack) {
  test::TempDir dir;
  const stdfs::path f = dir / "jeu";
  EXPECT_TRUE(read_enabled_resource_packs(f).empty());
  write_bytes(f / "options.txt", "lang:fr_fr\r\nresourcePacks: [\"vanilla\",\"file/Été.zip\",\"fabric\",\"file/b\"] \r\n"
                                 "resourcePacks:[\"file/second\"]\n");
  EXPECT_EQ(read_enabled_resource_packs(f), (std::vector<std::string>{"Été.zip", "b"}));
  write_bytes(f / "options.txt", "resourcePacks:not json\n");
  EXPECT_TRUE(read_enabled_resource_packs(f).empty());

  struct Case {
    std::optional<std::string> iris;
    std::optional<std::string> optionsshaders;
    std::optional<std::string> active;
  };
  for (const Case& c : {Case{"shaderPack=Complementary.zip\nenableShaders=true\n", std::nullopt, "Complementary.zip"},
                        Case{"shaderPack=OFF\nenableShaders=true\n", std::nullopt, std::nullopt},
                        Case{"shaderPack=OFF\nenableShaders=true\n", "shaderPack=BSL.zip\n", "BSL.zip"},
                        Case{"shaderPack=A.zip\nenableShaders=false\n", "shaderPack = x\nshaderPack= BSL \n", "BSL"},
                        Case{"shaderPack=\nenableShaders=true\n", "shaderPack=OFF\n", std::nullopt},
                        Case{"enableShaders=true\nshaderPack= A b \n", std::nullopt, "A b"},
                        Case{std::nullopt, std::nullopt, std::nullopt}}) {
    test::TempDir g;
    if (c.iris) write_bytes(g / "config" / "iris.properties", *c.iris);
    if (c.optionsshaders) write_bytes(g / "optionsshaders.txt", *c.optionsshaders);
    EXPECT_EQ(read_active_shader_pack(g.path()), c.active) << c.iris.value_or("-");
  }
}

TEST_F(Packs, ResourcePacksFromFoldersAndArchives) {
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "icon";
  write_bytes(vanilla / "resourcepacks" / "Dossier" / "pack.mcmeta", resource_meta(34, "\\u00a76Gold\\nline"));
  write_bytes(vanilla / "resourcepacks" / "Dossier" / "pack.png", png);
  write_bytes(vanilla / "resourcepacks" / "Dossier" / "assets" / "a.txt", "12345");
  write_bytes(vanilla / "resourcepacks" / "ARCHIVE.ZIP",
              test::zip_bytes({{"pack.mcmeta", resource_meta(46)}, {"pack.png", png}}));
  write_bytes(vanilla / "resourcepacks" / "pack.rar", "x");
  write_bytes(vanilla / "resourcepacks" / "broken.zip", "not a zip");
  write_bytes(vanilla / "resourcepacks" / "nometa.zip", test::zip_bytes({{"assets/x", "y"}}));
  write_bytes(vanilla / "resourcepacks" / "badmeta" / "pack.mcmeta", "{");
  stdfs::create_directory_symlink(vanilla / "resourcepacks" / "Dossier", vanilla / "resourcepacks" / "lien");
  write_bytes(vanilla / "options.txt", "resourcePacks:[\"vanilla\",\"file/ARCHIVE.ZIP\"]\n");

  const std::vector<PackSource> packs = list(PackKind::Resource);
  ASSERT_EQ(names_of(packs), (std::vector<std::string>{"ARCHIVE.ZIP@Minecraft", "Dossier@Minecraft"}));

  const PackSource& archive = packs[0];
  EXPECT_TRUE(archive.enabled);
  EXPECT_EQ(archive.format, 46u);
  EXPECT_EQ(archive.compat, PackCompat::Newer);
  EXPECT_EQ(archive.icon, "data:image/png;base64,iVBORw0KGgppY29u");
  EXPECT_EQ(archive.size_bytes, stdfs::file_size(vanilla / "resourcepacks" / "ARCHIVE.ZIP"));
  EXPECT_EQ(archive.profile, std::nullopt);

  const PackSource& folder = packs[1];
  EXPECT_FALSE(folder.enabled);
  EXPECT_EQ(folder.description, "Gold line");
  EXPECT_EQ(folder.compat, PackCompat::Compatible);
  EXPECT_EQ(folder.path, (vanilla / "resourcepacks" / "Dossier").native());
  EXPECT_EQ(folder.size_bytes, resource_meta(34, "\\u00a76Gold\\nline").size() + png.size() + 5);
  EXPECT_GT(folder.modified_ms, 0u);

  EXPECT_EQ(list(PackKind::Resource, std::nullopt)[1].compat, PackCompat::Unknown);
}

TEST_F(Packs, FirstPackOfEachNameEnabledFirstAlreadyFromTheInstance) {
  write_bytes(vanilla / "resourcepacks" / "b" / "pack.mcmeta", resource_meta(34));
  write_bytes(vanilla / "resourcepacks" / "shared.zip", test::zip_bytes({{"pack.mcmeta", resource_meta(34)}}));
  write_bytes(prism / "resourcepacks" / "shared.zip", test::zip_bytes({{"pack.mcmeta", resource_meta(15)}}));
  write_bytes(prism / "resourcepacks" / "a" / "pack.mcmeta", resource_meta(34));
  write_bytes(prism / "options.txt", "resourcePacks:[\"file/a\",\"file/shared.zip\"]\n");
  write_bytes(data / "instances" / "pvp" / "resourcepacks" / "c.zip", test::zip_bytes({{"pack.mcmeta", "{\"pack\":1}"}}));
  write_bytes(data / "instances" / "survie" / "resourcepacks" / "own.zip", test::zip_bytes({{"pack.mcmeta", "{\"pack\":1}"}}));
  write_bytes(data / "instances" / "survie" / "resourcepacks" / "shared.zip", "already here");

  const std::vector<PackSource> packs = list(PackKind::Resource);
  EXPECT_EQ(names_of(packs), (std::vector<std::string>{"a@Prism Launcher", "b@Minecraft", "shared.zip@Minecraft",
                                                       "c.zip@Tessaly"}));
  EXPECT_EQ(packs[0].profile, "Fête");
  EXPECT_EQ(packs[3].profile, "PvP");
  EXPECT_TRUE(packs[2].already);
  EXPECT_FALSE(packs[2].enabled);  // enabled only where the earlier copy came from
  EXPECT_EQ(packs[2].compat, PackCompat::Compatible);
  EXPECT_FALSE(packs[0].already);
}

TEST_F(Packs, ShaderPacksByTheirShadersFolder) {
  const stdfs::path shaders = vanilla / "shaderpacks";
  write_bytes(shaders / "Nested.zip", test::zip_bytes({{"MyShader/", ""}, {"MyShader/shaders/final.fsh", "x"}}));
  write_bytes(shaders / "Flat.zip", test::zip_bytes({{"shaders/composite.fsh", "x"}, {"pack.mcmeta", "{\"pack\":{\"pack_format\":9}}"}}));
  write_bytes(shaders / "Deep.zip", test::zip_bytes({{"a/b/shaders/x", "x"}}));
  write_bytes(shaders / "Folder" / "shaders" / "final.fsh", "x");
  write_bytes(shaders / "Folder" / "pack.mcmeta", "{");
  write_bytes(shaders / "Plain" / "readme.txt", "x");
  write_bytes(vanilla / "config" / "iris.properties", "shaderPack=Folder\nenableShaders=true\n");

  const std::vector<PackSource> packs = list(PackKind::Shader);
  ASSERT_EQ(names_of(packs), (std::vector<std::string>{"Folder@Minecraft", "Flat.zip@Minecraft", "Nested.zip@Minecraft"}));
  EXPECT_TRUE(packs[0].enabled);
  EXPECT_EQ(packs[0].format, std::nullopt);
  EXPECT_EQ(packs[1].format, 9u);
  for (const PackSource& p : packs) {
    EXPECT_EQ(p.compat, PackCompat::Unknown);
    EXPECT_EQ(p.description, "");
    EXPECT_EQ(p.kind, PackKind::Shader);
  }
}

TEST(PackIcons, DataUrlsArePaddedBase64) {
  EXPECT_EQ(png_data_url(""), "data:image/png;base64,");
  EXPECT_EQ(png_data_url("a"), "data:image/png;base64,YQ==");
  EXPECT_EQ(png_data_url("ab\xff"), "data:image/png;base64,YWL/");
}

}  // namespace
}  // namespace tess::packs
