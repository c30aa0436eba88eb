#include "install/merge.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "fs/data_dir.hpp"
#include "support/temp_dir.hpp"

namespace tess::install {
namespace {

TEST(MavenCoordinates, PathsAndKeysOfValidCoordinates) {
  struct Case {
    std::string_view coordinate;
    std::string_view path;
    std::string_view key;
  };
  const Case cases[] = {
      {"org.ow2.asm:asm:9.7", "org/ow2/asm/asm/9.7/asm-9.7.jar", "org/ow2/asm/asm"},
      {"net.fabricmc:fabric-loader:0.16.10", "net/fabricmc/fabric-loader/0.16.10/fabric-loader-0.16.10.jar",
       "net/fabricmc/fabric-loader"},
      {"g:a:1:natives-windows", "g/a/1/a-1-natives-windows.jar", "g/a"},
      {"a:b:1:x:y", "a/b/1/b-1-x.jar", "a/b"},  // pieces after the classifier are ignored
      {"a:.:1", "a/./1/.-1.jar", "a/."},        // a lone "." is a valid piece
  };
  for (const Case& c : cases) {
    auto path = maven_path(c.coordinate);
    ASSERT_TRUE(path) << c.coordinate << ": " << core_error_display(path.error());
    EXPECT_EQ(*path, c.path) << c.coordinate;
    auto key = maven_library_key(c.coordinate);
    ASSERT_TRUE(key) << c.coordinate;
    EXPECT_EQ(*key, c.key) << c.coordinate;
  }
}

TEST(MavenCoordinates, RefusesMissingEmptyTraversingOrSlashedPieces) {
  for (std::string_view bad : {"a:b", "a:b:", "a/b:c:1", "a:..:1", "a\\b:c:1", "a:b:1:", "a:b:1:../x", ":b:1",
                               "", "a:b:.."}) {
    auto path = maven_path(bad);
    ASSERT_FALSE(path) << bad;
    EXPECT_EQ(core_error_display(path.error()), fmt::format("invalid data: invalid maven coordinate: {}", bad));
  }
  // The key needs only group and artifact.
  EXPECT_TRUE(maven_library_key("a:b"));
  EXPECT_FALSE(maven_library_key("a"));
  EXPECT_FALSE(maven_library_key("..:b:1"));
}

struct MergeFixture {
  tess::test::TempDir dir;
  std::filesystem::path data = dir / "TessLauncher";
  std::filesystem::path libs = fs::libraries_dir(data);

  PreparedVersion vanilla() const {
    PreparedVersion p;
    p.version.id = "1.21.1";
    p.version.main_class = "net.minecraft.client.main.Main";
    p.version.arguments.game = {Argument{std::string("--username")}, Argument{std::string("${auth_player_name}")}};
    p.version.arguments.jvm = {Argument{std::string("-cp")}, Argument{std::string("${classpath}")}};
    p.version.assets = "17";
    p.client_jar = fs::versions_dir(data) / "1.21.1" / "1.21.1.jar";
    p.java = data / "shared" / "java" / "java-runtime-delta" / "bin" / "java";
    p.classpath = {libs / "org/ow2/asm/asm/9.6/asm-9.6.jar", libs / "org/ow2/asm/asm-tree/9.6/asm-tree-9.6.jar",
                   libs / "com/mojang/brigadier/1.3.10/brigadier-1.3.10.jar",
                   libs / "org/ow2/asm/asm/9.6/asm-9.6-sources.jar",
                   libs / "org/ow2/asm/asm-commons/9.6/asm-commons-9.6.jar"};
    p.logging_config = fs::versions_dir(data) / "log-configs" / "client-1.12.xml";
    return p;
  }
};

FabricProfile loader_profile() {
  FabricProfile profile;
  profile.id = "fabric-loader-0.16.10-1.21.1";
  profile.inherits_from = "1.21.1";
  profile.main_class = "net.fabricmc.loader.impl.launch.knot.KnotClient";
  profile.arguments.jvm = {"-DFabricMcEmu= net.minecraft.client.main.Main "};
  profile.libraries = {{"org.ow2.asm:asm:9.7", "https://maven.fabricmc.net/", std::nullopt, std::nullopt},
                       {"net.fabricmc:intermediary:1.21.1", "https://maven.fabricmc.net", "ab", 12},
                       {"net.fabricmc:fabric-loader:0.16.10", "https://maven.fabricmc.net/", std::nullopt, 5}};
  return profile;
}

std::vector<std::string> plain(const std::vector<Argument>& args) {
  std::vector<std::string> out;
  for (const Argument& a : args) {
    const auto* s = std::get_if<std::string>(&a.value);
    out.push_back(s ? *s : "<conditional>");
  }
  return out;
}

TEST(MergeLoaderProfile, LoaderJarsFirstReplacingTheSameLibraryAndArgumentsAfterTheVersionsOwn) {
  MergeFixture f;
  auto merged = merge_loader_profile(f.vanilla(), loader_profile(), f.data);
  ASSERT_TRUE(merged) << core_error_display(merged.error());

  EXPECT_EQ(merged->version.id, "fabric-loader-0.16.10-1.21.1");
  EXPECT_EQ(merged->version.main_class, "net.fabricmc.loader.impl.launch.knot.KnotClient");
  EXPECT_EQ(merged->version.assets, "17");
  EXPECT_EQ(merged->client_jar, f.vanilla().client_jar);  // still the vanilla jar of the game version
  EXPECT_EQ(merged->java, f.vanilla().java);
  EXPECT_EQ(merged->logging_config, f.vanilla().logging_config);
  // asm 9.7 drops both vanilla asm jars whatever their version or classifier, but not asm-tree or
  // asm-commons, whose folders only share a prefix.
  EXPECT_EQ(merged->classpath, (std::vector<std::filesystem::path>{
                                   f.libs / "org/ow2/asm/asm/9.7/asm-9.7.jar",
                                   f.libs / "net/fabricmc/intermediary/1.21.1/intermediary-1.21.1.jar",
                                   f.libs / "net/fabricmc/fabric-loader/0.16.10/fabric-loader-0.16.10.jar",
                                   f.libs / "org/ow2/asm/asm-tree/9.6/asm-tree-9.6.jar",
                                   f.libs / "com/mojang/brigadier/1.3.10/brigadier-1.3.10.jar",
                                   f.libs / "org/ow2/asm/asm-commons/9.6/asm-commons-9.6.jar",
                               }));
  EXPECT_EQ(plain(merged->version.arguments.game), (std::vector<std::string>{"--username", "${auth_player_name}"}));
  EXPECT_EQ(plain(merged->version.arguments.jvm),
            (std::vector<std::string>{"-cp", "${classpath}", "-DFabricMcEmu= net.minecraft.client.main.Main "}));
}

TEST(MergeLoaderProfile, AnEmptyProfileOnlyRenamesAndABadCoordinateFails) {
  MergeFixture f;
  FabricProfile empty;
  empty.id = "fabric-loader-0.1-1.21.1";
  empty.inherits_from = "1.21.1";
  empty.main_class = "Knot";
  auto merged = merge_loader_profile(f.vanilla(), empty, f.data);
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->classpath, f.vanilla().classpath);
  EXPECT_EQ(merged->version.id, "fabric-loader-0.1-1.21.1");
  EXPECT_EQ(merged->version.main_class, "Knot");
  EXPECT_EQ(merged->version.arguments.game.size(), 2u);

  FabricProfile bad = loader_profile();
  bad.libraries.push_back({"net.fabricmc:..:1", "https://maven.fabricmc.net/", std::nullopt, std::nullopt});
  auto refused = merge_loader_profile(f.vanilla(), bad, f.data);
  ASSERT_FALSE(refused);
  EXPECT_EQ(core_error_display(refused.error()), "invalid data: invalid maven coordinate: net.fabricmc:..:1");
}

TEST(MergeLoaderProfile, DuplicateLoaderLibrariesAreKeptAsTheProfileListsThem) {
  MergeFixture f;
  FabricProfile twice = loader_profile();
  twice.libraries.push_back(twice.libraries.front());
  auto merged = merge_loader_profile(f.vanilla(), twice, f.data);
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->classpath.front(), merged->classpath[3]);
}

}  // namespace
}  // namespace tess::install
