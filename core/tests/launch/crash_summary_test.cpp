/*
 * Tests crash_summary, which picks one short line from a game's last output lines and its exit
 * code, and exit_crash_summary, which decides whether a summary is given at all. The table shows
 * the order of choice: the last 'Caused by:' line, else the first line naming an error, else a
 * sentence with the exit code or saying there was none.
 */
#include "launch/crash_summary.hpp"

#include <gtest/gtest.h>

namespace tess::launch {
namespace {

// One table row: the output lines, the optional exit code and the expected summary.
struct Case {
  std::vector<std::string> lines;
  std::optional<std::int32_t> code;
  std::string expected;
};

TEST(CrashSummary, CauseOrErrorLineOrExitCode) {
  // For a cause, the dotted prefix of the class name is dropped, so 'java.io.IOException: disk
  // full' becomes 'IOException: disk full', while the VM initialization line is kept whole.
  const Case cases[] = {
      {{"Exception in thread worker java.lang.RuntimeException: boom", "\tat Foo.bar(Foo.java:1)",
        "Caused by: java.io.IOException: disk full"},
       1,
       "IOException: disk full"},
      {{"Caused by: a.First: one", "Caused by: b.Second: two"}, 1, "Second: two"},
      {{"java.lang.OutOfMemoryError: Java heap space"}, 1, "OutOfMemoryError: Java heap space"},
      {{"Error occurred during initialization of VM"}, 1, "Error occurred during initialization of VM"},
      {{"   Caused by: x.y.Z   "}, 1, "Z"},
      {{"Caused by: org.example.Fatal:"}, 1, "Fatal:"},
      {{"Caused by:"}, 1, ""},
      {{"[main/INFO]: Loading", "Sound engine started"}, 1, "le jeu s'est fermé avec le code 1"},
      {{"[main/INFO]: Loading"}, -1073741819, "le jeu s'est fermé avec le code -1073741819"},
      {{"[main/INFO]: Loading"}, std::nullopt, "le jeu s'est fermé sans code de sortie"},
      {{}, 3, "le jeu s'est fermé avec le code 3"},
      // only the first error line counts
      {{"first.OneException: one", "second.TwoError: two"}, 1, "OneException: one"},
      // markers are matched exactly
      {{"caused by: x.Y"}, 1, "le jeu s'est fermé avec le code 1"},
      {{"caused by: x.Y: Exception: z"}, 1, "caused by: x.Y: Exception: z"},
      // Unicode white space around a line is trimmed
      {{"\u3000Caused by: a.B: c\u00a0"}, 1, "B: c"},
      // a head ending with a dot gives an empty short name
      {{"Caused by: weird.: text"}, 1, ": text"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(crash_summary(c.lines, c.code), c.expected) << (c.lines.empty() ? "" : c.lines.front());
  }
}

// The cut counts characters, not bytes: 300 'é' take 600 bytes, and none of them is split.
TEST(CrashSummary, CutAtThreeHundredCharacters) {
  std::string ascii(400, 'x');
  EXPECT_EQ(crash_summary({"Caused by: " + ascii}, 1), std::string(300, 'x'));
  std::string letters;
  for (int i = 0; i < 400; ++i) letters += "é";
  std::string expected;
  for (int i = 0; i < 300; ++i) expected += "é";
  EXPECT_EQ(crash_summary({"Caused by: " + letters}, 1), expected);
}

// A summary is given only when the user did not stop the game and the code is not 0; a taken-over
// game with no code gets none, but one with code 2 does.
TEST(ExitCrashSummary, OnlyForACrash) {
  const std::vector<std::string> tail{"Caused by: java.io.IOException: disk full"};
  EXPECT_EQ(exit_crash_summary(tail, 1, false, false), "IOException: disk full");
  EXPECT_EQ(exit_crash_summary(tail, 137, true, false), std::nullopt);
  EXPECT_EQ(exit_crash_summary(tail, 0, false, false), std::nullopt);
  EXPECT_EQ(exit_crash_summary(tail, std::nullopt, false, true), std::nullopt);
  EXPECT_EQ(exit_crash_summary({}, std::nullopt, false, false), "le jeu s'est fermé sans code de sortie");
  EXPECT_EQ(exit_crash_summary({}, 2, false, true), "le jeu s'est fermé avec le code 2");
}

}  // namespace
}  // namespace tess::launch
