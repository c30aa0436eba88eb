/*
 * Tests the per-mode instance record kept under the data folder: loading, saving, adding playtime,
 * install status and removal. The fixture gives the record's path for a mode and places a client
 * jar for a version. Tests show that a missing record means not installed and that reading never
 * creates one, how status combines the record with the jar, the exact file form and which forms
 * are accepted, that Io errors carry the path, that playtime saturates, and that ids other than
 * one plain name never touch the disk.
 */
#include "instance/record.hpp"

#include <gtest/gtest.h>

#include "fs/data_dir.hpp"
#include "fs/read_file.hpp"
#include "fs/write_atomic.hpp"
#include "platform/system_facts.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace tess::instance {
namespace {

namespace stdfs = std::filesystem;

class InstanceRecords : public ::testing::Test {
 protected:
  // Each mode keeps its record at instances/<mode>/instance.json under the data folder.
  stdfs::path record_file(std::string_view mode) const { return data / "instances" / mode / "instance.json"; }
  void write(const stdfs::path& p, std::string_view text) { ASSERT_TRUE(fs::write_atomic(p, text)); }
  void place_jar(std::string_view version) {
    // Any content serves here: these tests only need the jar to exist at its expected path.
    write(fs::client_jar_file(data, version).value(), "PK");
  }

  test::TempDir tmp;
  stdfs::path data = tmp / "TessLauncher";
};

TEST_F(InstanceRecords, NoRecordMeansNotInstalledAndPlayingCreatesNone) {
  // With no record, load gives nullopt, playtime is 0 and add_playtime returns 0 without writing
  // anything, not even the data folder.
  EXPECT_EQ(load_instance_record(data, "skyfall").value(), std::nullopt);
  EXPECT_EQ(instance_playtime(data, "skyfall").value(), 0u);
  EXPECT_EQ(add_playtime(data, "skyfall", 60000).value(), 0u);
  EXPECT_FALSE(stdfs::exists(record_file("skyfall")));
  EXPECT_FALSE(stdfs::exists(data));
  EXPECT_EQ(install_status(data, "skyfall", "1.21.4").value(), InstallStatus{NotInstalled{}});
  // Removing an instance that does not exist succeeds.
  EXPECT_TRUE(remove_instance(data, "skyfall"));
}

TEST_F(InstanceRecords, InstallPlayUpdateAndStatus) {
  const std::uint64_t before = platform::now_ms();
  ASSERT_TRUE(mark_installed(data, "skyfall", "1.21.4"));
  std::optional<InstanceRecord> r = load_instance_record(data, "skyfall").value();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->minecraft, "1.21.4");
  EXPECT_GE(r->installed_at_ms, before);
  EXPECT_LE(r->installed_at_ms, platform::now_ms());
  EXPECT_EQ(r->playtime_ms, 0u);

  // A record alone is not enough for Ready; the client jar must also be present.
  EXPECT_EQ(install_status(data, "skyfall", "1.21.4").value(), InstallStatus{NotInstalled{}});  // no jar yet
  place_jar("1.21.4");
  EXPECT_EQ(install_status(data, "skyfall", "1.21.4").value(), InstallStatus{Ready{}});
  // Any other requested version, even one differing only by a trailing space, gives
  // UpdateAvailable carrying the recorded version.
  EXPECT_EQ(install_status(data, "skyfall", "1.21.5").value(), InstallStatus{UpdateAvailable{"1.21.4"}});
  EXPECT_EQ(install_status(data, "skyfall", "1.21.4 ").value(), InstallStatus{UpdateAvailable{"1.21.4"}});

  // add_playtime returns the new total: 0 + 1500 = 1500, then 1500 + 500 = 2000.
  EXPECT_EQ(add_playtime(data, "skyfall", 1500).value(), 1500u);
  EXPECT_EQ(add_playtime(data, "skyfall", 500).value(), 2000u);
  EXPECT_EQ(instance_playtime(data, "skyfall").value(), 2000u);

  // Marking a new version keeps the playtime gathered so far.
  ASSERT_TRUE(mark_installed(data, "skyfall", "1.21.5"));
  r = load_instance_record(data, "skyfall").value();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->minecraft, "1.21.5");
  EXPECT_EQ(r->playtime_ms, 2000u);
  // a record for another version says update available even without any jar
  EXPECT_EQ(install_status(data, "skyfall", "1.20.1").value(), InstallStatus{UpdateAvailable{"1.21.5"}});

  ASSERT_TRUE(remove_instance(data, "skyfall"));
  EXPECT_FALSE(stdfs::exists(data / "instances" / "skyfall"));
  EXPECT_EQ(install_status(data, "skyfall", "1.21.5").value(), InstallStatus{NotInstalled{}});
}

TEST_F(InstanceRecords, FileFormAndReadingRules) {
  ASSERT_TRUE(save_instance_record(data, "pvp", InstanceRecord{"1.21.4", 5, 7}));
  // Saved with two-space indentation, camelCase keys and no trailing newline.
  EXPECT_EQ(fs::read_file(record_file("pvp")).value(), "{\n  \"minecraft\": \"1.21.4\",\n  \"installedAtMs\": 5,\n  \"playtimeMs\": 7\n}");

  // A missing playtimeMs defaults to 0, unknown keys are ignored and a two- or three-item array is
  // read by position; a missing or negative installedAtMs, a short array or an empty file count as
  // corrupt.
  const struct {
    const char* file;
    std::optional<InstanceRecord> record;
  } cases[] = {
      {R"({"minecraft": "1.21.4", "installedAtMs": 5})", InstanceRecord{"1.21.4", 5, 0}},
      {R"({"installedAtMs": 5, "minecraft": "1.21.4", "playtimeMs": 9, "extra": [1]})", InstanceRecord{"1.21.4", 5, 9}},
      {R"(["1.21.4", 5])", InstanceRecord{"1.21.4", 5, 0}},
      {R"(["1.21.4", 5, 6])", InstanceRecord{"1.21.4", 5, 6}},
      {R"({"minecraft": "1.21.4"})", std::nullopt},
      {R"({"minecraft": "1.21.4", "installedAtMs": -1})", std::nullopt},
      {R"(["1.21.4"])", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    write(record_file("pvp"), c.file);
    test::LogCapture capture;
    Result<std::optional<InstanceRecord>> r = load_instance_record(data, "pvp");
    ASSERT_TRUE(r) << c.file;
    EXPECT_EQ(*r, c.record) << c.file;
    // Warnings are gathered for each case separately; only the corrupt cases may log one.
    std::vector<log::Event> warnings = capture.events(log::Level::Warn, "tess_core::instance");
    if (c.record) {
      EXPECT_TRUE(warnings.empty()) << c.file;
      continue;
    }
    ASSERT_EQ(warnings.size(), 1u) << c.file;
    EXPECT_EQ(warnings[0].message, "instance record is corrupt, treating the mode as not installed");
    EXPECT_EQ(*warnings[0].field("path"), record_file("pvp").native());
    // The warning carries the same error text the JSON reader gives for that text on its own.
    EXPECT_EQ(*warnings[0].field("error"), json::read_bytes<InstanceRecord>(c.file).error().to_string());
    EXPECT_EQ(fs::read_file(record_file("pvp")).value(), c.file);  // left in place for the next install
  }
  // The last case left an empty, corrupt record, which reads as not installed.
  EXPECT_EQ(install_status(data, "pvp", "1.21.4").value(), InstallStatus{NotInstalled{}});
}

TEST_F(InstanceRecords, UnreadableRecordIsIo) {
  // A folder at the record's path cannot be read, giving an Io error with that path; status,
  // adding playtime and marking all fail with it.
  stdfs::create_directories(record_file("pvp"));
  Result<std::optional<InstanceRecord>> r = load_instance_record(data, "pvp");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().get_if<error::Io>()->path, record_file("pvp"));
  EXPECT_FALSE(install_status(data, "pvp", "1.21.4"));
  EXPECT_FALSE(add_playtime(data, "pvp", 1));
  EXPECT_FALSE(mark_installed(data, "pvp", "1.21.4"));
}

TEST_F(InstanceRecords, PlaytimeSaturates) {
  ASSERT_TRUE(save_instance_record(data, "pvp", InstanceRecord{"1.21.4", 5, UINT64_MAX - 10}));
  // UINT64_MAX - 10 + 100 would wrap around, so the sum stops at UINT64_MAX.
  EXPECT_EQ(add_playtime(data, "pvp", 100).value(), UINT64_MAX);
}

TEST_F(InstanceRecords, IdsThatAreNotOneNameNeverReachTheDisk) {
  write(data / "config.json", "{}");
  write(data / "instances" / "keep" / "instance.json", R"({"minecraft": "1.21.4", "installedAtMs": 5})");
  // Each function is given a bad id: write, load and remove fail with invalid_data, while status
  // reads as not installed and playtime as 0.
  for (std::string_view bad : {"..", ".", "", "../instances", "keep/..", "a\\b"}) {
    EXPECT_STREQ(error_code(remove_instance(data, bad).error()), "invalid_data") << bad;
    EXPECT_STREQ(error_code(mark_installed(data, bad, "1.21.4").error()), "invalid_data") << bad;
    EXPECT_STREQ(error_code(load_instance_record(data, bad).error()), "invalid_data") << bad;
    EXPECT_EQ(install_status(data, bad, "1.21.4").value(), InstallStatus{NotInstalled{}}) << bad;
    EXPECT_EQ(instance_playtime(data, bad).value(), 0u) << bad;
  }
  // Files outside the instance folders and other modes' records survive all the refused calls.
  EXPECT_TRUE(stdfs::exists(data / "config.json"));
  EXPECT_TRUE(stdfs::exists(data / "instances" / "keep" / "instance.json"));
  // an unsafe game version in a record gives no jar path, so the mode is not installed
  write(record_file("odd"), R"({"minecraft": "../../config.json", "installedAtMs": 5})");
  EXPECT_EQ(install_status(data, "odd", "../../config.json").value(), InstallStatus{NotInstalled{}});
}

}  // namespace
}  // namespace tess::instance
