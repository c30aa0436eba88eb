/*
 * Tests that a RunningGame record is saved as pretty-printed JSON in the data folder's running
 * file, read back equal, and cleared. Loading also accepts a four-element array form and returns
 * std::nullopt for the records it refuses.
 */
#include "launch/running_game.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "fs/data_dir.hpp"
#include "support/temp_dir.hpp"

namespace tess::launch {
namespace {

// Writes the bytes as given, with no newline translation.
void write(const std::filesystem::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

TEST(RunningGameFile, SavedPrettyAndReadBack) {
  test::TempDir dir;
  const RunningGame game{"survie", 4242, 987654321, 1700000000000};
  ASSERT_TRUE(save_running_game(dir.path(), game));
  std::ifstream in(fs::running_file(dir.path()));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text,
            "{\n  \"modeId\": \"survie\",\n  \"pid\": 4242,\n  \"processStart\": 987654321,\n  \"startedMs\": 1700000000000\n}");
  EXPECT_EQ(load_running_game(dir.path()), game);
  clear_running_game(dir.path());
  EXPECT_FALSE(std::filesystem::exists(fs::running_file(dir.path())));
  clear_running_game(dir.path());  // a missing file is no failure
}

TEST(RunningGameFile, ArrayFormAndUnreadableRecords) {
  test::TempDir dir;
  const auto file = fs::running_file(dir.path());
  write(file, R"(["survie", 12, 34, 56])");
  EXPECT_EQ(load_running_game(dir.path()), (RunningGame{"survie", 12, 34, 56}));

  // Refused in turn: a negative pid, a pid beyond 32 bits, a missing field, broken JSON, and a
  // mode id that steps out of its folder.
  for (const char* text : {R"({"modeId":"survie","pid":-1,"processStart":1,"startedMs":1})",
                           R"({"modeId":"survie","pid":4294967296,"processStart":1,"startedMs":1})",
                           R"({"modeId":"survie","pid":1,"processStart":1})", "{not json",
                           R"({"modeId":"../evil","pid":1,"processStart":1,"startedMs":1})"}) {
    write(file, text);
    EXPECT_EQ(load_running_game(dir.path()), std::nullopt) << text;
  }
  std::filesystem::remove(file);
  // A missing file also reads as no record.
  EXPECT_EQ(load_running_game(dir.path()), std::nullopt);
}

}  // namespace
}  // namespace tess::launch
