#include "mods/modpack.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "support.hpp"

namespace tess::mods {
namespace {

using test::ModsRig;
using test::read_file;
using test::write_file;
using tess::test::zip_bytes;

std::filesystem::path native(std::string_view generic) { return std::filesystem::path(generic); }

// A small index naming the files given as (path, first download address).
std::string index_json(const std::vector<std::pair<std::string, std::string>>& files) {
  std::string out = R"({"formatVersion":1,"game":"minecraft","name":"Réseau Pack","versionId":"2.0.0",)"
                    R"("dependencies":{"minecraft":"1.21.1","fabric-loader":"0.16.9"},"files":[)";
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i > 0) out += ',';
    out += R"({"path":")" + files[i].first + R"(","hashes":{"sha1":"aa","sha512":"bb"},"downloads":[")" +
           files[i].second + R"("],"fileSize":10})";
  }
  return out + "]}";
}

// The archive with the declared sizes of the entries named rewritten in its central directory (and the
// unpacked size in their local headers too), as a hostile archive would: libzip trusts them when it lists
// the entries and unpacks every byte of the data whatever they say.
std::string with_declared_sizes(std::string zip, const std::vector<std::string_view>& names, std::uint32_t size,
                                std::optional<std::uint32_t> packed = {}) {
  const auto get16 = [&](std::size_t at) {
    return static_cast<std::size_t>(static_cast<unsigned char>(zip[at])) |
           static_cast<std::size_t>(static_cast<unsigned char>(zip[at + 1])) << 8;
  };
  const auto put32 = [&](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) zip[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  const auto named = [&](std::size_t name_at, std::size_t length) {
    return std::find(names.begin(), names.end(), std::string_view(zip).substr(name_at, length)) != names.end();
  };
  for (std::size_t at = 0; at + 46 < zip.size(); ++at) {
    if (zip.compare(at, 4, "PK\x03\x04") == 0 && named(at + 30, get16(at + 26))) put32(at + 22, size);
    if (zip.compare(at, 4, "PK\x01\x02") == 0 && named(at + 46, get16(at + 28))) {
      put32(at + 24, size);
      if (packed) put32(at + 20, *packed);
    }
  }
  return zip;
}

// Every file below `root`, as paths relative to it.
std::vector<std::string> files_below(const std::filesystem::path& root) {
  std::vector<std::string> out;
  if (!std::filesystem::exists(root)) return out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) out.push_back(std::filesystem::relative(e.path(), root).generic_string());
  }
  return out;
}

TEST(Modpack, SafeRelativePaths) {
  const std::pair<std::string_view, const char*> good[] = {
      {"mods/a.jar", "mods/a.jar"}, {"mods\\a.jar", "mods/a.jar"}, {"./mods/a.jar", "mods/a.jar"},
      {"config//x/./y.json", "config/x/y.json"}, {"é/ü.txt", "é/ü.txt"}};
  for (const auto& [text, expected] : good) {
    auto p = safe_relative_path(text);
    ASSERT_TRUE(p) << text;
    EXPECT_EQ(*p, native(expected)) << text;
  }
  for (std::string_view text : {"../a.jar", "/a.jar", "C:/a.jar", "mods/a:b.jar", "mods/", "mods\\", "", ".", "./.",
                                "mods/../../x", "\\\\server\\share\\a.jar", "\\a.jar"}) {
    auto p = safe_relative_path(text);
    ASSERT_FALSE(p) << text;
    EXPECT_EQ(p.error(), CoreError(error::Mods{"unsafe path in modpack: " + std::string(text)})) << text;
  }
}

TEST(Modpack, ProjectIdsFromDownloadAddresses) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"https://cdn.modrinth.com/data/AbC123/versions/x/a.jar", "AbC123"},
      {"https://cdn.modrinth.com/data/AbC123", "AbC123"},
      {"https://example.com/files/a.jar", std::nullopt},
      {"https://cdn.modrinth.com/files/AbC123/versions/x/a.jar", std::nullopt},
      {"https://cdn.modrinth.com/data/" + std::string(32, 'a') + "/versions/x/a.jar", std::string(32, 'a')},
      {"https://cdn.modrinth.com/data/" + std::string(33, 'a') + "/versions/x/a.jar", std::nullopt},
      {"https://cdn.modrinth.com/data/ab-12/versions/x/a.jar", std::nullopt},
      {"https://cdn.modrinth.com/data/\xC3\xA9t\xC3\xA9/versions/x/a.jar", std::nullopt},
      {"https://cdn.modrinth.com/data//versions/x/a.jar", std::nullopt},
      {"https://x.test/data/first/y/data/second/z", "first"}};
  for (const auto& [url, id] : cases) EXPECT_EQ(project_id_from_url(url), id) << url;
}

TEST(Modpack, ClientFilesDependenciesAndPackModNames) {
  auto index = read_pack_index_json(R"({"name":"p","versionId":"1","dependencies":{"fabric-loader":"0.16.9"},"files":[
    {"path":"mods/a.jar","hashes":{"sha1":"a","sha512":"a"},"downloads":["u"]},
    {"path":"mods/b.jar","hashes":{"sha1":"b","sha512":"b"},"env":{"client":"unsupported","server":"required"},"downloads":["u"]},
    {"path":"mods/c.jar","hashes":{"sha1":"c","sha512":"c"},"env":{"client":"UNSUPPORTED","server":"unsupported"},"downloads":["u"]},
    {"path":"mods/d.jar","hashes":{"sha1":"d","sha512":"d"},"env":null,"downloads":["u"],"fileSize":null}]})");
  ASSERT_TRUE(index) << index.error().to_string();
  std::vector<std::string> kept;
  for (const auto& f : client_pack_files(*index)) kept.push_back(f.path);
  EXPECT_EQ(kept, (std::vector<std::string>{"mods/a.jar", "mods/c.jar", "mods/d.jar"}));
  EXPECT_EQ(pack_dependency(*index, "fabric-loader"), "0.16.9");
  EXPECT_EQ(pack_dependency(*index, "Fabric-Loader"), std::nullopt);

  auto empty = read_pack_index_json(R"({"name":"p","versionId":"1"})");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->files.empty());
  EXPECT_EQ(pack_dependency(*empty, "fabric-loader"), std::nullopt);

  std::vector<LockFile> lock = {{"mods/a.jar", "1", 1, std::nullopt, FileOrigin::Pack, {}, {}, false},
                                {"config/b.txt", "2", 1, std::nullopt, FileOrigin::Pack, {}, {}, false},
                                {"mods/c.jar", "3", 1, std::nullopt, FileOrigin::Player, {}, {}, false}};
  EXPECT_EQ(pack_mod_file_names(lock), (std::vector<std::string>{"a.jar"}));
}

TEST(Modpack, ReadsTheIndexOutOfTheArchive) {
  tess::test::TempDir dir;
  const auto real = test::real_document("mrpack/modrinth.index.json");
  write_file(dir / "real.mrpack", zip_bytes({{"modrinth.index.json", real}, {"overrides/", ""}}));
  auto index = read_pack_index(dir / "real.mrpack");
  ASSERT_TRUE(index) << core_error_display(index.error());
  EXPECT_EQ(index->name, "The 128MB Pack");
  EXPECT_EQ(index->files.size(), 8u);
  EXPECT_EQ(pack_dependency(*index, "fabric-loader"), "0.14.24");

  write_file(dir / "noindex.mrpack", zip_bytes({{"overrides/a.txt", "a"}}));
  auto missing = read_pack_index(dir / "noindex.mrpack");
  ASSERT_FALSE(missing);
  ASSERT_TRUE(missing.error().is<error::Mods>());
  EXPECT_TRUE(core_error_display(missing.error()).starts_with("mods error: modpack has no index: "));

  write_file(dir / "text.mrpack", "this is not a zip archive");
  auto not_zip = read_pack_index(dir / "text.mrpack");
  ASSERT_FALSE(not_zip);
  EXPECT_TRUE(core_error_display(not_zip.error())
                  .starts_with("mods error: " + (dir / "text.mrpack").string() + " is not a readable modpack: "));

  auto absent = read_pack_index(dir / "absent.mrpack");
  ASSERT_FALSE(absent);
  EXPECT_TRUE(absent.error().is<error::Io>());

  write_file(dir / "latin1.mrpack", zip_bytes({{"modrinth.index.json", "{\"name\":\"\xe9\",\"versionId\":\"1\"}"}}));
  auto latin1 = read_pack_index(dir / "latin1.mrpack");
  ASSERT_FALSE(latin1);
  EXPECT_TRUE(latin1.error().is<error::Io>());

  write_file(dir / "bad.mrpack", zip_bytes({{"modrinth.index.json", R"({"name":"x"})"}}));
  auto bad = read_pack_index(dir / "bad.mrpack");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(core_error_display(bad.error()).starts_with("invalid data: missing field `versionId`"));
}

TEST(Modpack, OverridesAreExtractedAndClientOverridesWin) {
  tess::test::TempDir dir;
  const auto instance = dir / "instances" / "survie";
  write_file(instance / "options.txt", "old");
  write_file(dir / "p.mrpack", zip_bytes({{"modrinth.index.json", index_json({})},
                                          {"overrides/options.txt", "common"},
                                          {"overrides/config/", ""},
                                          {"overrides/config/a.json", "{}"},
                                          {"client-overrides/options.txt", "client"},
                                          {"server-overrides/server.properties", "no"},
                                          {"overridesX/x.txt", "no"}}));
  auto written = extract_pack_overrides(dir / "p.mrpack", instance);
  ASSERT_TRUE(written) << core_error_display(written.error());
  EXPECT_EQ(*written, 3u);
  EXPECT_EQ(read_file(instance / "options.txt"), "client");
  EXPECT_EQ(read_file(instance / "config" / "a.json"), "{}");
  EXPECT_FALSE(std::filesystem::exists(instance / "server.properties"));
  EXPECT_FALSE(std::filesystem::exists(instance / "x.txt"));
}

TEST(Modpack, AnOverrideThatClimbsOutRefusesThePackAndWritesNothing) {
  for (std::string bad : {"overrides/../x", "client-overrides/../../x", "overrides//etc/x", "overrides/C:/x"}) {
    tess::test::TempDir dir;
    const auto instance = dir / "instances" / "survie";
    write_file(dir / "p.mrpack", zip_bytes({{"modrinth.index.json", index_json({})},
                                            {"overrides/options.txt", "first"},
                                            {bad, "escaped"}}));
    auto written = extract_pack_overrides(dir / "p.mrpack", instance);
    ASSERT_FALSE(written) << bad;
    EXPECT_TRUE(written.error().is<error::Mods>()) << bad;
    EXPECT_FALSE(std::filesystem::exists(instance)) << bad;
    EXPECT_FALSE(std::filesystem::exists(dir / "x")) << bad;
    EXPECT_FALSE(std::filesystem::exists(dir / "instances" / "x")) << bad;
  }
}

TEST(Modpack, AnOverrideThroughALinkOutOfTheInstanceIsRefused) {
  tess::test::TempDir dir;
  const auto instance = dir / "instances" / "survie";
  std::filesystem::create_directories(instance);
  std::filesystem::create_directories(dir / "outside");
  std::filesystem::create_directory_symlink(dir / "outside", instance / "config");
  write_file(dir / "p.mrpack", zip_bytes({{"modrinth.index.json", index_json({})}, {"overrides/config/a.json", "{}"}}));
  auto written = extract_pack_overrides(dir / "p.mrpack", instance);
  ASSERT_FALSE(written);
  EXPECT_FALSE(std::filesystem::exists(dir / "outside" / "a.json"));
}

// Overrides may not touch the files the launcher keeps in the instance, under any spelling.
TEST(Modpack, OverridesNamingTheLaunchersOwnFilesRefuseThePack) {
  for (std::string own : {"overrides/mods.json", "overrides/./instance.json", "client-overrides/mods.lock.json",
                          "overrides/MODS.PENDING", "client-overrides/config/../mods.json"}) {
    SCOPED_TRACE(own);
    tess::test::TempDir dir;
    const auto instance = dir / "instances" / "survie";
    write_file(instance / "mods.json", "mine");
    write_file(dir / "p.mrpack", zip_bytes({{"modrinth.index.json", index_json({})},
                                            {"overrides/options.txt", "first"},
                                            {own, "hostile"}}));
    auto written = extract_pack_overrides(dir / "p.mrpack", instance);
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().is<error::Mods>()) << core_error_display(written.error());
    EXPECT_EQ(files_below(instance), std::vector<std::string>{"mods.json"});
    EXPECT_EQ(read_file(instance / "mods.json"), "mine");
  }
  // The same names deeper in the instance belong to the game and its mods.
  tess::test::TempDir dir;
  const auto instance = dir / "instances" / "survie";
  write_file(dir / "p.mrpack", zip_bytes({{"modrinth.index.json", index_json({})}, {"overrides/config/mods.json", "{}"}}));
  auto written = extract_pack_overrides(dir / "p.mrpack", instance);
  ASSERT_TRUE(written) << core_error_display(written.error());
  EXPECT_EQ(read_file(instance / "config" / "mods.json"), "{}");
}

// Nor may they reach those files through a link inside the instance to the instance itself.
TEST(Modpack, AnOverrideThatALinkLandsOnTheLaunchersOwnFileRefusesThePack) {
  tess::test::TempDir dir;
  const auto instance = dir / "instances" / "survie";
  write_file(instance / "mods.json", "mine");
  std::filesystem::create_directory_symlink(".", instance / "m");
  write_file(dir / "p.mrpack", zip_bytes({{"modrinth.index.json", index_json({})},
                                          {"overrides/m/mods.json", "hostile"}}));
  auto written = extract_pack_overrides(dir / "p.mrpack", instance);
  ASSERT_FALSE(written);
  EXPECT_EQ(core_error_display(written.error()),
            "mods error: modpack overrides may not replace the launcher's own file: overrides/m/mods.json");
  EXPECT_EQ(read_file(instance / "mods.json"), "mine");
}

// A small archive may not unpack into a huge index or huge files, whatever sizes it declares; what it
// refuses before unpacking leaves the instance as it was.
TEST(Modpack, ArchiveBombsAreRefused) {
  tess::test::TempDir dir;
  const auto instance = dir / "instances" / "survie";
  const std::string padded_index = index_json({}) + std::string(9u << 20, ' ');  // still valid JSON
  const std::string zeros(16u << 20, '\0');
  const std::string bomb = zip_bytes({{"modrinth.index.json", padded_index}, {"overrides/options.txt", "first"},
                                      {"overrides/zeros.bin", zeros}});
  ASSERT_LT(bomb.size(), 1u << 20);
  for (const auto& [name, bytes] : {std::pair{"honest", bomb}, std::pair{"lying", with_declared_sizes(bomb, {"modrinth.index.json", "overrides/zeros.bin"}, 1000)}}) {
    SCOPED_TRACE(name);
    write_file(dir / name, bytes);
    auto index = read_pack_index(dir / name);
    ASSERT_FALSE(index);
    EXPECT_EQ(core_error_display(index.error()), "mods error: modpack index is too large: more than 8388608 bytes");

    auto written = extract_pack_overrides(dir / name, instance);
    ASSERT_FALSE(written);
    EXPECT_TRUE(core_error_display(written.error()).starts_with("mods error: modpack entry overrides/zeros.bin is too large"))
        << core_error_display(written.error());
    EXPECT_FALSE(std::filesystem::exists(instance / "zeros.bin"));
    for (const auto& file : files_below(instance)) EXPECT_EQ(file, "options.txt") << "nothing else, no temporary file";
  }

  // Sizes that each pass but together go past what a pack may unpack to.
  const std::string many = with_declared_sizes(
      zip_bytes({{"overrides/a", "a"}, {"overrides/b", "b"}, {"overrides/c", "c"}, {"overrides/d", "d"}, {"overrides/e", "e"}}),
      {"overrides/a", "overrides/b", "overrides/c", "overrides/d", "overrides/e"}, 1u << 30, 20u << 20);
  write_file(dir / "many", many);
  auto written = extract_pack_overrides(dir / "many", instance);
  ASSERT_FALSE(written);
  EXPECT_EQ(core_error_display(written.error()), "mods error: modpack overrides are too large: more than 4294967296 bytes in all");

  // A genuine pack's text files expand a few times and are taken whole.
  std::string config;
  for (std::uint32_t i = 0; config.size() < (3u << 20); ++i) config += fmt::format("option.{} = {}\n", i, i * 2654435761u);
  write_file(dir / "fine", zip_bytes({{"overrides/config/big.toml", config}}));
  auto fine = extract_pack_overrides(dir / "fine", instance);
  ASSERT_TRUE(fine) << core_error_display(fine.error());
  EXPECT_EQ(read_file(instance / "config" / "big.toml"), config);
}

struct PackRelease {
  std::string id;
  std::string type;
  std::string date;
  std::string bytes;
};

// Publishes releases of the network's modpack for 1.21.1 on the fake.
void publish(ModsRig& rig, const std::vector<PackRelease>& releases) {
  for (const auto& r : releases) {
    rig.modrinth.add_version({std::string(modpack_project_id()), r.id, r.id + "-number", r.type, r.date, {"1.21.1"},
                              {"fabric"}, "pack-" + r.id + ".mrpack", r.bytes});
  }
}

TEST(Modpack, FetchTakesTheNewestReleaseIntoTheCacheOnce) {
  ModsRig rig;
  const std::string stable = zip_bytes({{"modrinth.index.json", index_json({{"mods/a.jar", "https://cdn.modrinth.com/data/AbC123/versions/v/a.jar"}})}});
  publish(rig, {{"old", "release", "2024-05-01T10:00:00Z", zip_bytes({{"modrinth.index.json", index_json({})}})},
                {"beta", "beta", "2024-07-01T10:00:00Z", zip_bytes({{"modrinth.index.json", index_json({})}})},
                {"new", "release", "2024-06-01T10:00:00Z", stable}});
  auto client = rig.client();
  auto fetched = fetch_modpack(client, rig.data, "1.21.1");
  ASSERT_TRUE(fetched) << core_error_display(fetched.error());
  const std::string sha1 = tess::test::sha1_hex(stable);
  EXPECT_EQ(fetched->pack, (LockPack{std::string(modpack_project_id()), "new", "new-number", sha1, "Réseau Pack"}));
  EXPECT_EQ(fetched->archive, rig.data / "cache" / "modrinth" / (sha1 + ".mrpack"));
  EXPECT_EQ(read_file(fetched->archive), stable);
  EXPECT_EQ(fetched->index.files.size(), 1u);
  EXPECT_EQ(rig.modrinth.files().total_count(), 1u);

  // Cached: one Modrinth request, no download.
  auto again = fetch_modpack(client, rig.data, "1.21.1");
  ASSERT_TRUE(again);
  EXPECT_EQ(rig.modrinth.api_requests(), 2u);
  EXPECT_EQ(rig.modrinth.files().total_count(), 1u);

  auto other = fetch_modpack(client, rig.data, "1.20.1");
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error(),
            CoreError(error::Mods{"no stable release of " + std::string(modpack_project_id()) + " for Minecraft 1.20.1"}));
}

TEST(Modpack, APackWhoseIndexNamesAnUnsafePathIsRefused) {
  for (std::string bad : {"../x", "/etc/x", "mods/../../x", "C:/x.jar"}) {
    ModsRig rig;
    publish(rig, {{"r1", "release", "2024-06-01T10:00:00Z",
                   zip_bytes({{"modrinth.index.json", index_json({{"mods/ok.jar", "u"}, {bad, "u"}})}})}});
    auto fetched = fetch_modpack(rig.client(), rig.data, "1.21.1");
    ASSERT_FALSE(fetched) << bad;
    EXPECT_EQ(core_error_display(fetched.error()), "mods error: unsafe path in modpack: " + bad);
    EXPECT_FALSE(std::filesystem::exists(rig.data / "instances")) << bad;
  }
}

// A pack's file list may not write what the launcher keeps in the instance: a release naming one is refused
// before anything is placed, whatever the spelling.
TEST(Modpack, APackWhoseFilesNameTheLaunchersOwnFilesIsRefused) {
  for (std::string own : {"mods.json", "./MODS.JSON", "instance.json.", "mods.lock.json ", "mods.pending/x",
                          "MODS~1.JSO", "mod\u017f.json", "mods.loc\u212a.json", "\u0131nstance.json"}) {
    SCOPED_TRACE(own);
    ModsRig rig;
    publish(rig, {{"r1", "release", "2024-06-01T10:00:00Z",
                   zip_bytes({{"modrinth.index.json", index_json({{"mods/ok.jar", "u"}, {own, "u"}})}})}});
    auto fetched = fetch_modpack(rig.client(), rig.data, "1.21.1");
    ASSERT_FALSE(fetched);
    EXPECT_EQ(core_error_display(fetched.error()),
              "mods error: modpack files may not replace the launcher's own file: " + own);
    EXPECT_FALSE(std::filesystem::exists(rig.data / "instances"));
  }
  ModsRig rig;
  publish(rig, {{"r1", "release", "2024-06-01T10:00:00Z",
                 zip_bytes({{"modrinth.index.json", index_json({{"config/mods.json", "u"}})}})}});
  EXPECT_TRUE(fetch_modpack(rig.client(), rig.data, "1.21.1"));
}

}  // namespace
}  // namespace tess::mods
