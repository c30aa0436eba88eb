/*
 * Tests loading, saving and parsing of the settings file. Loading a missing file yields defaults
 * and writes nothing. An unparsable file is moved to config.json.broken and defaults are used.
 * Out-of-range memory values are reset to 4096 with one warning naming them. Saving validates
 * first, writes all seven keys in a fixed order, and updates the in-memory copy even when the
 * write fails; the reader accepts an object form or an array form of the same fields.
 */
#include "config/settings.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "fs/read_file.hpp"
#include "fs/write_atomic.hpp"
#include "records/record_cases.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace tess::config {
namespace {

namespace stdfs = std::filesystem;

// Fails the current test if the atomic write fails. An ASSERT inside a void helper only returns
// from the helper, so the calling test goes on.
void write(const stdfs::path& p, std::string_view text) { ASSERT_TRUE(fs::write_atomic(p, text)); }

// Only warnings from the "tess_core::config" target count, kept as plain messages, so other log
// output cannot change the comparisons.
std::vector<std::string> config_warnings(const test::LogCapture& capture) {
  std::vector<std::string> out;
  for (const log::Event& e : capture.events(log::Level::Warn, "tess_core::config")) out.push_back(e.message);
  return out;
}

TEST(LoadSettings, MissingFileGivesDefaultsAndWritesNothing) {
  test::TempDir dir;
  const stdfs::path file = dir / "config.json";
  test::LogCapture capture;
  Result<SettingsStore> store = load_settings(file);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->settings, Settings{});
  EXPECT_TRUE(store->settings.memory_auto);
  EXPECT_EQ(store->settings.max_memory_mb, 4096u);
  EXPECT_EQ(store->path, file);
  // Loading never creates the file, and nothing is logged.
  EXPECT_FALSE(stdfs::exists(file));
  EXPECT_TRUE(capture.events().empty());
}

TEST(LoadSettings, MigrationAndRangeReset) {
  struct Case {
    const char* file;
    bool memory_auto;
    std::uint32_t max_memory_mb;
    std::map<std::string, ModeSettings> per_mode;
    const char* reset;  // names in the warning, or null for no warning
  };
  // When memoryAuto is absent it is derived from maxMemoryMb: 4096 or no value means on, anything
  // else means off. Out-of-range values are then reset to 4096 and named in one warning, in the
  // per-mode map's sorted order ("aa" before "zz"). Because the derivation runs before the reset,
  // 500 leaves memory_auto off although the value becomes 4096.
  const Case cases[] = {
      {R"({"maxMemoryMb": 6144})", false, 6144, {}, nullptr},
      {R"({"maxMemoryMb": 4096})", true, 4096, {}, nullptr},
      {R"({})", true, 4096, {}, nullptr},
      {R"({"memoryAuto": false, "maxMemoryMb": 4096})", false, 4096, {}, nullptr},
      {R"({"memoryAuto": true, "maxMemoryMb": 6144})", true, 6144, {}, nullptr},
      {R"({"maxMemoryMb": 500})", false, 4096, {}, "maxMemoryMb"},
      {R"({"memoryAuto": true, "maxMemoryMb": 40000})", true, 4096, {}, "maxMemoryMb"},
      {R"({"perMode": {"b": {"maxMemoryMb": 32768}, "a": {"maxMemoryMb": 40000}, "c": {"maxMemoryMb": 1024}, "d": {}}})",
       true, 4096, {{"a", {}}, {"b", {32768}}, {"c", {1024}}, {"d", {}}}, "perMode.a.maxMemoryMb"},
      {R"({"maxMemoryMb": 100, "perMode": {"zz": {"maxMemoryMb": 1}, "aa": {"maxMemoryMb": 99999}, "mm": {"maxMemoryMb": null}}})",
       false, 4096, {{"aa", {}}, {"mm", {}}, {"zz", {}}},
       "maxMemoryMb, perMode.aa.maxMemoryMb, perMode.zz.maxMemoryMb"},
      // a repeated mode id keeps the later entry
      {R"({"perMode": {"a": {"maxMemoryMb": 2048}, "a": {"maxMemoryMb": 3072}}})", true, 4096, {{"a", {3072}}}, nullptr},
      // the array form is read, but it names no key, so the 4096 rule decides
      {R"([false, 4096])", true, 4096, {}, nullptr},
      {R"([true, 6144, {"x": [2048]}])", false, 6144, {{"x", {2048}}}, nullptr},
      {R"({"memoryAuto": false, "unknown": {"deep": [1, 2, {"x": null}]}})", false, 4096, {}, nullptr},
  };
  // Each case gets its own directory and log capture, so a quarantine or warning from one case
  // cannot leak into the next.
  for (const Case& c : cases) {
    test::TempDir dir;
    const stdfs::path file = dir / "config.json";
    write(file, c.file);
    test::LogCapture capture;
    Result<SettingsStore> store = load_settings(file);
    ASSERT_TRUE(store) << c.file;
    EXPECT_EQ(store->settings.memory_auto, c.memory_auto) << c.file;
    EXPECT_EQ(store->settings.max_memory_mb, c.max_memory_mb) << c.file;
    EXPECT_EQ(store->settings.per_mode, c.per_mode) << c.file;
    std::vector<std::string> expected;
    if (c.reset) expected.push_back(file.native() + ": " + c.reset + " out of range, back to default");
    EXPECT_EQ(config_warnings(capture), expected) << c.file;
    // Loading must leave the file byte for byte as it was, even when values were reset or derived.
    EXPECT_EQ(fs::read_file(file).value(), c.file);  // never rewritten by loading
  }
}

TEST(LoadSettings, ArrayFormReadsEveryField) {
  test::TempDir dir;
  // The array form gives the fields in the order memoryAuto, maxMemoryMb, perMode, modeOrder,
  // launchAtLogin, closeToTray, discordPresence.
  write(dir / "config.json", R"([false, 6144, {}, ["b", "a"], false, false, false])");
  Result<SettingsStore> store = load_settings(dir / "config.json");
  ASSERT_TRUE(store);
  Settings expected{false, 6144, {}, {"b", "a"}, false, false, false};
  EXPECT_EQ(store->settings, expected);
}

TEST(LoadSettings, UnparsableFileIsMovedAsideAndDefaultsUsed) {
  // Each content fails to parse as Settings: plain text, a repeated key, a negative memory value,
  // a string where a list belongs, an empty file, and a byte-order mark before {}. The earlier
  // .broken copy gets overwritten, and the warning quotes the parser's own error for the same
  // content.
  for (const char* content : {"not json", R"({"closeToTray": true, "closeToTray": false})", R"({"maxMemoryMb": -1})",
                              R"({"modeOrder": "a"})", "", "\xef\xbb\xbf{}"}) {
    test::TempDir dir;
    const stdfs::path file = dir / "config.json";
    const stdfs::path broken = dir / "config.json.broken";
    write(broken, "an earlier quarantined copy");
    write(file, content);
    const std::string error = json::read_bytes<Settings>(content).error().to_string();

    test::LogCapture capture;
    Result<SettingsStore> store = load_settings(file);
    ASSERT_TRUE(store) << content;
    EXPECT_EQ(store->settings, Settings{}) << content;
    EXPECT_FALSE(stdfs::exists(file));
    EXPECT_EQ(fs::read_file(broken).value(), content);
    EXPECT_EQ(config_warnings(capture),
              std::vector<std::string>{file.native() + " does not parse (" + error + "); moved to " + broken.native() +
                                       " and starting from defaults"});
  }
}

// The quarantine target is a non-empty directory, so the move fails. The file stays in place, and
// the warning carries the move's error text before starting from defaults.
TEST(LoadSettings, QuarantineThatCannotMoveLeavesTheFile) {
  test::TempDir dir;
  const stdfs::path file = dir / "config.json";
  stdfs::create_directories(dir / "config.json.broken" / "occupied");
  write(file, "{oops");
  const std::string error = json::read_bytes<Settings>("{oops").error().to_string();

  test::LogCapture capture;
  Result<SettingsStore> store = load_settings(file);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->settings, Settings{});
  EXPECT_EQ(fs::read_file(file).value(), "{oops");
  std::vector<std::string> warnings = config_warnings(capture);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].starts_with(file.native() + " does not parse (" + error + ") and could not be moved aside ("))
      << warnings[0];
  EXPECT_TRUE(warnings[0].ends_with(" (os error 21)); starting from defaults")) << warnings[0];
}

// A directory at the file's path cannot be read. Unlike a parse failure, this is an Io error
// naming that path, not a fallback to defaults.
TEST(LoadSettings, FileThatCannotBeReadIsAnError) {
  test::TempDir dir;
  stdfs::create_directory(dir / "config.json");
  Result<SettingsStore> store = load_settings(dir / "config.json");
  ASSERT_FALSE(store);
  ASSERT_TRUE(store.error().is<error::Io>());
  EXPECT_EQ(store.error().get_if<error::Io>()->path, dir / "config.json");
}

// perMode is written with its keys sorted ("alpha" before "zeta") and a mode without a value as
// null, while modeOrder keeps the given order. launchAtLogin and discordPresence keep their true
// defaults, and reloading gives back the same settings.
TEST(SaveSettings, WritesAllSevenKeysInOrder) {
  test::TempDir dir;
  SettingsStore store{Settings{}, dir / "sous-dossier" / "config.json"};
  Settings s;
  s.memory_auto = false;
  s.max_memory_mb = 6144;
  s.per_mode["zeta"] = ModeSettings{2048};
  s.per_mode["alpha"] = ModeSettings{};
  s.mode_order = {"zeta", "alpha"};
  s.close_to_tray = false;
  ASSERT_TRUE(save_settings(store, s));
  EXPECT_EQ(store.settings, s);
  EXPECT_EQ(fs::read_file(store.path).value(), R"({
  "memoryAuto": false,
  "maxMemoryMb": 6144,
  "perMode": {
    "alpha": {
      "maxMemoryMb": null
    },
    "zeta": {
      "maxMemoryMb": 2048
    }
  },
  "modeOrder": [
    "zeta",
    "alpha"
  ],
  "launchAtLogin": true,
  "closeToTray": false,
  "discordPresence": true
})");
  Result<SettingsStore> again = load_settings(store.path);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->settings, s);

  ASSERT_TRUE(save_settings(store, Settings{}));
  EXPECT_EQ(fs::read_file(store.path).value(), R"({
  "memoryAuto": true,
  "maxMemoryMb": 4096,
  "perMode": {},
  "modeOrder": [],
  "launchAtLogin": true,
  "closeToTray": true,
  "discordPresence": true
})");
}

// A failed validation leaves both the stored settings and the file unchanged. With a global 0 and
// a per-mode 40000, only the global error is reported, and both ends of the range, 1024 and 32768,
// are accepted.
TEST(SaveSettings, InvalidValuesChangeNothing) {
  test::TempDir dir;
  SettingsStore store{Settings{}, dir / "config.json"};
  ASSERT_TRUE(save_settings(store, Settings{}));
  const std::string before = fs::read_file(store.path).value();

  const struct {
    std::uint32_t global;
    std::optional<std::uint32_t> per_mode;
    const char* message;
  } cases[] = {
      {1023, std::nullopt, "invalid data: maxMemoryMb must be between 1024 and 32768"},
      {32769, std::nullopt, "invalid data: maxMemoryMb must be between 1024 and 32768"},
      {4096, 40000, "invalid data: perMode.pvp.maxMemoryMb must be between 1024 and 32768"},
      {0, 40000, "invalid data: maxMemoryMb must be between 1024 and 32768"},
  };
  for (const auto& c : cases) {
    Settings s;
    s.max_memory_mb = c.global;
    if (c.per_mode) s.per_mode["pvp"] = ModeSettings{c.per_mode};
    Status saved = save_settings(store, s);
    ASSERT_FALSE(saved);
    EXPECT_STREQ(error_code(saved.error()), "invalid_data");
    EXPECT_EQ(core_error_display(saved.error()), c.message);
    EXPECT_EQ(store.settings, Settings{});
    EXPECT_EQ(fs::read_file(store.path).value(), before);
  }
  for (std::uint32_t edge : {1024u, 32768u}) {
    Settings s;
    s.max_memory_mb = edge;
    EXPECT_TRUE(save_settings(store, s)) << edge;
  }
}

// The parent "blocker" is a regular file, so the directory cannot be created and the write fails
// with Io. Even so, store.settings already holds the new values.
TEST(SaveSettings, FailedWriteKeepsTheNewSettingsInMemory) {
  test::TempDir dir;
  write(dir / "blocker", "x");
  SettingsStore store{Settings{}, dir / "blocker" / "config.json"};
  Settings s;
  s.discord_presence = false;
  Status saved = save_settings(store, s);
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().is<error::Io>());
  EXPECT_EQ(store.settings, s);
}

// One member per key, in the order the array form uses. Each has a non-default value, so a field
// read into the wrong place shows up.
const std::vector<test::Member> kSettings = {
    {"memoryAuto", "false"},     {"maxMemoryMb", "6144"},  {"perMode", R"({"pvp":{"maxMemoryMb":2048}})"},
    {"modeOrder", R"(["pvp"])"}, {"launchAtLogin", "false"}, {"closeToTray", "false"},
    {"discordPresence", "false"}};

// Every key is optional and the array form may stop after any field. So array_of(kSettings, 2)
// sets only the first two fields and leaves the rest at their defaults. Eight elements is one too
// many and reports trailing characters; a repeated key and a bare null are also refused.
TEST(SettingsReader, KeysKindsAndForms) {
  const auto read = [](std::string_view doc) { return json::read_bytes<Settings>(doc); };
  // every key may be missing; the array form may stop anywhere
  test::expect_required_keys(read, kSettings, {});
  test::expect_array_form(read, kSettings, 0, "Settings");
  EXPECT_EQ(read(test::object_of(kSettings)), read(test::array_of(kSettings, kSettings.size())));
  EXPECT_EQ(read("[]"), Settings{});
  EXPECT_EQ(read(test::array_of(kSettings, 2)), (Settings{false, 6144, {}, {}, true, true, true}));
  test::expect_wrong_types(
      read, kSettings,
      {{"memoryAuto", "null", "invalid type: null, expected a boolean"},
       {"maxMemoryMb", "-1", "invalid value: integer `-1`, expected u32"},
       {"maxMemoryMb", "4294967296", "invalid value: integer `4294967296`, expected u32"},
       {"maxMemoryMb", "4096.0", "invalid type: floating point `4096.0`, expected u32"},
       {"perMode", "[]", "invalid type: sequence, expected a map"},
       {"perMode", R"({"pvp":{"maxMemoryMb":"big"}})", "invalid type: string \"big\", expected u32"},
       {"modeOrder", R"("pvp")", "invalid type: string \"pvp\", expected a sequence"},
       {"modeOrder", "[1]", "invalid type: integer `1`, expected a string"},
       {"discordPresence", "1", "invalid type: integer `1`, expected a boolean"}});
  EXPECT_EQ(test::failure(read(R"({"maxMemoryMb":4096,"maxMemoryMb":4096})")), "duplicate field `maxMemoryMb`");
  EXPECT_EQ(test::failure(read("[true,4096,{},[],true,true,true,true]")), "trailing characters");
  EXPECT_EQ(test::failure(read("null")), "invalid type: null, expected struct Settings");
}

// A mode's entry may be an object or an array of at most one element. A null or missing value
// means none, unknown object keys are ignored, and a bare number is refused.
TEST(SettingsReader, ModeSettingsValueIsOptional) {
  const auto per_mode = [](std::string_view entry) {
    return test::part_of(json::read_bytes<Settings>(R"({"perMode":{"m":)" + std::string(entry) + "}}"),
                         [](const Settings& s) { return s.per_mode.at("m"); });
  };
  EXPECT_EQ(per_mode("{}"), ModeSettings{});
  EXPECT_EQ(per_mode(R"({"maxMemoryMb":null})"), ModeSettings{});
  EXPECT_EQ(per_mode("[]"), ModeSettings{});
  EXPECT_EQ(per_mode("[null]"), ModeSettings{});
  EXPECT_EQ(per_mode("[3072]"), ModeSettings{3072});
  EXPECT_EQ(per_mode(R"({"maxMemoryMb":3072,"other":[]})"), ModeSettings{3072});
  EXPECT_EQ(test::failure(per_mode("3072")), "invalid type: integer `3072`, expected struct ModeSettings");
}

// settings_from_value reads the fields as given: 40000 is kept although it is out of range.
// memoryAuto stays true despite a value other than 4096, since neither the derivation nor the
// range reset runs here.
TEST(SettingsFromValue, DefaultsWithoutMigrationOrRange) {
  std::expected<Settings, json::JsonError> s =
      settings_from_value(json::Value::object({{"maxMemoryMb", 40000}, {"closeToTray", false}, {"other", "x"}}));
  ASSERT_TRUE(s);
  Settings expected;
  expected.max_memory_mb = 40000;
  expected.close_to_tray = false;
  EXPECT_EQ(*s, expected);  // memoryAuto stays true: no 4096 rule here

  // A wrong field type fails, and so does a plain string in place of the settings.
  EXPECT_FALSE(settings_from_value(json::Value::object({{"maxMemoryMb", "big"}})));
  EXPECT_FALSE(settings_from_value(json::Value("settings")));
}

}  // namespace
}  // namespace tess::config
