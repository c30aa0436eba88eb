#include "packs/game_format.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "fs/data_dir.hpp"
#include "fs/write_atomic.hpp"
#include "json/json.hpp"
#include "net/client.hpp"
#include "support/fake_http.hpp"
#include "support/fake_modrinth.hpp"
#include "support/fake_vendor.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace tess::packs {
namespace {

namespace stdfs = std::filesystem;

stdfs::path write_jar(const stdfs::path& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  stdfs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << test::zip_bytes(entries);
  return path;
}

TEST(GamePackFormat, ReadFromTheJarsVersionJson) {
  test::TempDir dir;
  struct Case {
    std::string version_json;
    std::optional<PackFormat> format;
  };
  for (const Case& c : {Case{R"({"id":"1.20.4","pack_version":22})", PackFormat{22, 0}},
                        Case{R"({"pack_version":{"resource":34,"data":41}})", PackFormat{34, 0}},
                        Case{R"({"pack_version":{"resource":[64,2],"data":81}})", PackFormat{64, 2}},
                        Case{R"({"pack_version":{"resource":"x"}})", std::nullopt},
                        Case{R"({"pack_version":{"resource_major":69,"resource_minor":1}})", PackFormat{69, 1}},
                        Case{R"({"pack_version":{"resource_major":69,"resource_minor":-1}})", PackFormat{69, 0}},
                        Case{R"({"pack_version":{"resource_minor":1}})", std::nullopt},
                        Case{R"({"pack_version":"22"})", std::nullopt}, Case{R"({"id":"1.8.9"})", std::nullopt},
                        Case{R"([1])", std::nullopt}}) {
    const auto jar = write_jar(dir / "client.jar", {{"net/", ""}, {"version.json", c.version_json}});
    auto format = read_game_pack_format(jar);
    ASSERT_TRUE(format) << c.version_json << ": " << core_error_display(format.error());
    EXPECT_EQ(*format, c.format) << c.version_json;
  }
  auto without = read_game_pack_format(write_jar(dir / "old.jar", {{"a.class", "x"}}));
  ASSERT_TRUE(without);
  EXPECT_EQ(*without, std::nullopt);

  auto not_json = read_game_pack_format(write_jar(dir / "bad.jar", {{"version.json", "{"}}));
  ASSERT_FALSE(not_json);
  EXPECT_STREQ(error_code(not_json.error()), "invalid_data");

  std::ofstream(dir / "plain.jar") << "not a zip";
  auto not_zip = read_game_pack_format(dir / "plain.jar");
  ASSERT_FALSE(not_zip);
  EXPECT_TRUE(core_error_display(not_zip.error()).starts_with("invalid data: " + (dir / "plain.jar").native() + ": "))
      << core_error_display(not_zip.error());

  auto missing = read_game_pack_format(dir / "missing.jar");
  ASSERT_FALSE(missing);
  EXPECT_STREQ(error_code(missing.error()), "io");
}

struct Fetching : ::testing::Test {
  test::TempDir dir;
  stdfs::path data = dir / "Données";
  test::FakeHttpServer server;
  test::FakeVendor vendor{server, test::VendorFixture::small()};
  net::NetContext ctx = [] {
    net::ClientSettings settings;
    settings.proxy = {};
    settings.retry_base_delay = std::chrono::milliseconds(1);
    return net::http_client(settings);
  }();
  std::string version = vendor.fixture().version;

  // The vendor serves a client jar that is a real archive with this version.json.
  void serve_jar(std::string_view version_json) {
    const std::string jar = test::zip_bytes({{"version.json", std::string(version_json)}});
    server.serve("/jars/client.jar", test::Reply::ok(jar));
    auto description = *json::read_bytes<json::Value>(vendor.version_json());
    json::Value& client = description["downloads"]["client"];
    client["url"] = server.url("/jars/client.jar");
    client["sha1"] = test::sha1_hex(jar);
    client["size"] = jar.size();
    vendor.replace_version_json(json::write_compact(description));
  }
};

TEST_F(Fetching, TheClientJarIsFetchedOnceAndRead) {
  serve_jar(R"({"pack_version":{"resource_major":34}})");
  EXPECT_EQ(game_pack_format(ctx, data, vendor.endpoints(), version), PackFormat(34, 0));
  EXPECT_EQ(game_pack_format(ctx, data, vendor.endpoints(), version), PackFormat(34, 0));
  EXPECT_EQ(server.count("/jars/client.jar"), 1u);
}

TEST_F(Fetching, FailuresAreWarningsAndNoFormat) {
  test::LogCapture log;
  // A jar that is no archive: the vendor's own synthetic client.
  EXPECT_EQ(game_pack_format(ctx, data, vendor.endpoints(), version), std::nullopt);
  // A version the manifest does not list.
  EXPECT_EQ(game_pack_format(ctx, data, vendor.endpoints(), "0.0-none"), std::nullopt);
  const auto warnings = log.events(log::Level::Warn, "tess_core::catalog");
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0].message, "cannot read the pack format");
  EXPECT_EQ(*warnings[0].field("minecraft"), version);
  EXPECT_EQ(warnings[1].message, "client jar unavailable, packs unchecked");
  EXPECT_EQ(*warnings[1].field("minecraft"), "0.0-none");
  EXPECT_NE(warnings[1].field("error"), nullptr);
}

TEST_F(Fetching, SavedVersionDescriptionStandsInForAnUnreachableManifest) {
  serve_jar(R"({"pack_version":46})");
  ASSERT_TRUE(fs::write_atomic(*fs::version_json_file(data, version), vendor.version_json()));
  server.serve(std::string(test::FakeVendor::kManifestPath), test::Reply::status_only(503));
  test::LogCapture log;
  EXPECT_EQ(game_pack_format(ctx, data, vendor.endpoints(), version), PackFormat(46, 0));
  const auto warnings = log.events(log::Level::Warn, "tess_core::install");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].message, "version manifest unreachable, using the saved version JSON");
}

}  // namespace
}  // namespace tess::packs
