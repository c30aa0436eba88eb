// The launcher's log file: what reaches it, and its cap.
#include <gtest/gtest.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "desktop/log_file.hpp"
#include "log/log.hpp"
#include "support/temp_dir.hpp"

namespace tess::desktop {
namespace {

std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Installs the launcher's log as the default logger for one test, and puts the previous one back.
class LauncherLog {
 public:
  explicit LauncherLog(const std::filesystem::path& dir) : previous_(spdlog::default_logger()) {
    auto logger = open_launcher_log(dir);
    EXPECT_TRUE(logger.has_value()) << logger.error();
    if (logger) spdlog::set_default_logger(*logger);
  }
  ~LauncherLog() { spdlog::set_default_logger(previous_); }

 private:
  std::shared_ptr<spdlog::logger> previous_;
};

TEST(LauncherLogFile, HoldsTheShellAndCoreRecordsFromInfoUp) {
  test::TempDir dir;
  const auto logs = dir / "com.tessaly.launcher" / "logs";
  {
    LauncherLog log(logs);
    spdlog::info("tess_launcher_lib: data dir: {}", "/home/x");
    log::warn("tess_core::modes", "cached modes manifest unusable", {{"error", "bad"}});
    log::debug("tess_core::presence", "Discord presence cleared");
    spdlog::debug("tess_launcher_lib: not kept");
    // Read while the logger is still open: every record is on disk as soon as it is written.
    const std::string text = read_text(logs / "Tessaly.log");
    EXPECT_NE(text.find("tess_launcher_lib: data dir: /home/x"), std::string::npos) << text;
    EXPECT_NE(text.find("tess_core::modes: cached modes manifest unusable error=bad"), std::string::npos) << text;
    EXPECT_EQ(text.find("presence cleared"), std::string::npos) << text;
    EXPECT_EQ(text.find("not kept"), std::string::npos) << text;
  }
  struct stat folder{};
  ASSERT_EQ(stat(logs.c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

TEST(LauncherLogFile, RollsOverBeforePassingTheCap) {
  test::TempDir dir;
  {
    LauncherLog log(dir.path());
    for (int i = 0; i < 1500; ++i) spdlog::info("record {:04} {}", i, std::string(60, 'x'));
  }
  const auto current = dir / "Tessaly.log";
  const auto previous = dir / "Tessaly.1.log";
  EXPECT_LE(std::filesystem::file_size(current), kLogFileCap);
  EXPECT_LE(std::filesystem::file_size(previous), kLogFileCap);
  EXPECT_GT(std::filesystem::file_size(previous), kLogFileCap - 200);
  EXPECT_NE(read_text(current).find("record 1499"), std::string::npos);
  // The records just before the roll are in the previous file; older ones are gone.
  const std::string last_roll = read_text(previous);
  EXPECT_EQ(read_text(current).find("record 0000 "), std::string::npos);
  EXPECT_FALSE(last_roll.empty());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 2);
}

}  // namespace
}  // namespace tess::desktop
