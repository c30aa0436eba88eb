// The launcher's log file: what reaches it, its cap, and what no value a page or a peer makes the launcher
// report can do to it.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/log_file.hpp"
#include "log/log.hpp"
#include "support/temp_dir.hpp"

namespace tess::desktop {
namespace {

// Opens the file in binary mode so the text is compared byte for byte; a missing file yields an
// empty string, which the callers' `find` checks then fail on.
std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The level threshold is info: both `log::debug` and a direct `spdlog::debug` call must leave
// nothing in the file, while the info and warn records reach it in the "target: message key=value"
// form.
TEST(LauncherLogFile, HoldsTheShellAndCoreRecordsFromInfoUp) {
  test::TempDir dir;
  const auto logs = dir / "com.tessaly.launcher" / "logs";
  {
    LauncherLog log(logs);
    EXPECT_EQ(log.file_error(), "");
    log::info("tess_launcher_lib", log::formatted("data dir: {}", "/home/x"));
    log::warn("tess_core::modes", "cached modes manifest unusable", {{"error", "bad"}});
    log::debug("tess_core::presence", "Discord presence cleared");
    // Goes straight to spdlog, past the `log::` wrappers, to show the file sink's own level drops
    // debug records whatever the caller.
    spdlog::debug("tess_launcher_lib: not kept");
    // Read while the logger is still open: every record is on disk as soon as it is written.
    const std::string text = read_text(logs / "Tessaly.log");
    EXPECT_NE(text.find("tess_launcher_lib: data dir: /home/x"), std::string::npos) << text;
    EXPECT_NE(text.find("tess_core::modes: cached modes manifest unusable error=bad"), std::string::npos) << text;
    EXPECT_EQ(text.find("presence cleared"), std::string::npos) << text;
    EXPECT_EQ(text.find("not kept"), std::string::npos) << text;
  }
  // Checked after the logger is closed, so the mode is the one the log folder keeps, not a state
  // during writing: owner-only access, 0700.
  struct stat folder{};
  ASSERT_EQ(stat(logs.c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

TEST(LauncherLogFile, RollsOverBeforePassingTheCap) {
  test::TempDir dir;
  {
    LauncherLog log(dir.path());
    // 1500 records of about 60 bytes of padding plus a prefix come to far more than one cap's
    // worth, so at least one roll must happen before the last record is written.
    for (int i = 0; i < 1500; ++i) spdlog::info("record {:04} {}", i, std::string(60, 'x'));
  }
  const auto current = dir / "Tessaly.log";
  const auto previous = dir / "Tessaly.1.log";
  EXPECT_LE(std::filesystem::file_size(current), kLogFileCap);
  EXPECT_LE(std::filesystem::file_size(previous), kLogFileCap);
  // The previous file is filled to within 200 bytes of the cap, so the roll happens just before a
  // record would pass the cap, not at some lower threshold.
  EXPECT_GT(std::filesystem::file_size(previous), kLogFileCap - 200);
  EXPECT_NE(read_text(current).find("record 1499"), std::string::npos);
  // The records just before the roll are in the previous file; older ones are gone.
  const std::string last_roll = read_text(previous);
  EXPECT_EQ(read_text(current).find("record 0000 "), std::string::npos);
  EXPECT_FALSE(last_roll.empty());
  // Exactly two files remain, `Tessaly.log` and `Tessaly.1.log`: a later roll deletes the older
  // previous file rather than numbering it further.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 2);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(LauncherLogFile, NoValueStartsARecordOfItsOwnOrFillsTheFile) {
  test::TempDir dir;
  {
    LauncherLog log(dir.path());
    // The first value holds a newline followed by text shaped like a log prefix; the file must
    // show it as an escaped `\n` inside one record, so no forged second record appears.
    log::info(
        "tess_launcher_lib::modes",
        log::formatted("mode art {} unavailable: {}",
                       "https://x.invalid/a.png\n[2026-12-15 10:00:00.000] [info] tess_launcher_lib: forged",
                       "not found"));
    log::warn("tess_launcher_lib::desktop",
              log::formatted("download of {} refused", "data:," + std::string(2'000'000, 'x')));
    log::info("tess_core::modes", "mode art not cached", {{"url", "https://x.invalid/\x1b[2Jb\u202e.png"}});
  }
  const std::string text = read_text(dir / "Tessaly.log");
  const std::vector<std::string> lines = lines_of(text);
  ASSERT_EQ(lines.size(), 3u) << text;
  EXPECT_TRUE(lines[0].ends_with(
      "[info] tess_launcher_lib::modes: mode art https://x.invalid/a.png\\n[2026-12-15 10:00:00.000] [info] "
      "tess_launcher_lib: forged unavailable: not found"))
      << lines[0];
  // A two-million-byte value is cut near `kRecordCap`, and the record ends with the count of the
  // bytes that were cut, so one call cannot fill the file.
  EXPECT_LT(lines[1].size(), kRecordCap + 100);
  EXPECT_TRUE(lines[1].ends_with(" … (1999030 more bytes)")) << lines[1].substr(kRecordCap - 100);
  EXPECT_TRUE(lines[2].ends_with("url=https://x.invalid/\\u{1b}[2Jb\\u{202e}.png")) << lines[2];
}

// A page that makes the launcher refuse a thousand downloads in a few seconds, with navigations refused
// between them, leaves the records of the start in the files, and the count of what was left out.
TEST(LauncherLogFile, ABurstOfRefusalsLeavesTheStartRecordsInTheFiles) {
  test::TempDir dir;
  {
    LauncherLog log(dir.path());
    log::info("tess_launcher_lib", log::formatted("data dir: {}", "/home/joueur/.local/share/TessLauncher"));
    log::info("tess_launcher_lib", log::formatted("start: minimized={}", false));
    for (int i = 0; i < 1000; ++i) {
      log::warn("tess_launcher_lib::desktop",
                log::formatted("download of {} refused",
                               fmt::format("https://store.invalid/{}/{}", i, std::string(300, 'f'))));
      log::warn("tess_launcher_lib::desktop", log::formatted("navigation of window {} to {} refused",
                                                             "web-store", "https://elsewhere.invalid"));
    }
  }
  std::string text = read_text(dir / "Tessaly.log");
  // A burst this size may roll the file, so the previous file is prepended to read the records in
  // order.
  if (std::filesystem::exists(dir / "Tessaly.1.log")) text = read_text(dir / "Tessaly.1.log") + text;
  EXPECT_NE(text.find("tess_launcher_lib: data dir: /home/joueur/.local/share/TessLauncher"),
            std::string::npos);
  EXPECT_NE(text.find("tess_launcher_lib: start: minimized=false"), std::string::npos);
  // Each message pattern keeps its first 10 records; the other 990 of the 1000 collapse into one
  // summary line that quotes the unformatted pattern.
  EXPECT_NE(
      text.find("tess_launcher_lib::desktop: 990 more records like \"download of {} refused\" were left out"),
      std::string::npos)
      << text;
  EXPECT_NE(
      text.find("tess_launcher_lib::desktop: 990 more records like \"navigation of window {} to {} refused\" "
                "were left out"),
      std::string::npos);
  // Two start records, plus 10 kept records for each of the two patterns, plus one summary line
  // for each: 2 + 20 + 2 = 24 lines.
  EXPECT_EQ(lines_of(text).size(), 2u + 2 * 10 + 2);
}

}  // namespace
}  // namespace tess::desktop
