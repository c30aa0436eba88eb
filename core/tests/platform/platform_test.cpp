#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <map>

#include "platform/disk_quota_linux.hpp"
#include "platform/files.hpp"
#include "platform/folders.hpp"
#include "platform/platform.hpp"
#include "platform/system_facts.hpp"
#include "support/page_cache.hpp"
#include "support/temp_dir.hpp"

namespace tess::platform {
namespace {

EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(Folders, FollowTheXdgRules) {
  struct Case {
    std::map<std::string, std::string> vars;
    std::optional<std::filesystem::path> data, cache, home;
  };
  const Case cases[] = {
      {{{"HOME", "/home/zoé"}}, "/home/zoé/.local/share", "/home/zoé/.cache", "/home/zoé"},
      {{{"HOME", "/h"}, {"XDG_DATA_HOME", "/d"}, {"XDG_CACHE_HOME", "/c"}}, "/d", "/c", "/h"},
      // empty and relative values are ignored
      {{{"HOME", "/h"}, {"XDG_DATA_HOME", ""}, {"XDG_CACHE_HOME", "rel/c"}}, "/h/.local/share", "/h/.cache", "/h"},
      {{{"XDG_DATA_HOME", "/d"}}, "/d", std::nullopt, std::nullopt},
      {{{"HOME", "relative"}}, std::nullopt, std::nullopt, std::nullopt},
      {{{"HOME", ""}}, std::nullopt, std::nullopt, std::nullopt},
      {{}, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EnvLookup env = env_of(c.vars);
    EXPECT_EQ(data_home(env), c.data);
    EXPECT_EQ(cache_home(env), c.cache);
    EXPECT_EQ(home_folder(env), c.home);
  }
}

TEST(Folders, AppFoldersUseTheIdentifier) {
  AppFolders f = app_folders(env_of({{"HOME", "/h"}, {"XDG_CACHE_HOME", "/c"}}));
  EXPECT_EQ(f.data, std::filesystem::path("/h/.local/share/com.tessaly.launcher"));
  EXPECT_EQ(f.local_data, f.data);
  EXPECT_EQ(f.cache, std::filesystem::path("/c/com.tessaly.launcher"));
  EXPECT_EQ(f.logs, std::filesystem::path("/h/.local/share/com.tessaly.launcher/logs"));

  AppFolders none = app_folders(env_of({}));
  EXPECT_FALSE(none.data || none.local_data || none.cache || none.logs);
}

TEST(Platform, HostValuesAreLinux) {
  Platform p = host_platform();
  EXPECT_EQ(p.os_name, "linux");
  EXPECT_EQ(p.arch, "x86_64");
  EXPECT_EQ(p.java_platform_key, "linux");
  EXPECT_EQ(p.java_executable, std::filesystem::path("bin/java"));
  EXPECT_EQ(p.classpath_separator, ':');
}

TEST(SystemFacts, ReportTheMachine) {
  std::optional<std::uint64_t> memory = physical_memory_bytes();
  ASSERT_TRUE(memory);
  EXPECT_GT(*memory, 1u << 20);

  test::TempDir dir;
  EXPECT_TRUE(free_space_bytes(dir.path()).has_value());
  EXPECT_FALSE(free_space_bytes(dir / "missing").has_value());

  // 2020-01-01 as a floor: a clock in milliseconds, not seconds or microseconds.
  EXPECT_GT(now_ms(), 1'577'836'800'000u);
  EXPECT_LT(now_ms(), 1'577'836'800'000'000u);
}

// No volume of a test machine keeps quotas, so the kernel's one call is stood in for: it answers the record
// the kernel would for the volume of the path asked about, and the free space follows the quota's limit
// where that leaves less than the volume.
TEST(SystemFacts, TheUsersDiskQuotaCapsTheFreeSpace) {
  constexpr std::uint64_t kMiB = 1u << 20;
  test::TempDir dir;
  struct stat asked {};
  ASSERT_EQ(::stat(dir.path().c_str(), &asked), 0);
  const auto with_quota = [&](std::uint32_t valid, std::uint64_t hard_limit_kib, std::uint64_t used_bytes) {
    return free_space_bytes(dir.path(), [&](int fd, dqblk& quota) {
      struct stat seen {};
      EXPECT_EQ(::fstat(fd, &seen), 0);
      EXPECT_TRUE(seen.st_dev == asked.st_dev && seen.st_ino == asked.st_ino) << "asked about another file";
      quota.dqb_valid = valid;
      quota.dqb_bhardlimit = hard_limit_kib;  // in the kernel's blocks of 1 KiB
      quota.dqb_curspace = used_bytes;
      return true;
    });
  };
  const auto volume = free_space_bytes(dir.path(), [](int, dqblk&) { return false; });
  ASSERT_TRUE(volume);
  ASSERT_GT(*volume, 4 * kMiB) << "the test needs a few MiB free";

  EXPECT_EQ(with_quota(QIF_ALL, 4096, kMiB), 3 * kMiB);
  EXPECT_EQ(with_quota(QIF_BLIMITS, 4096, 0), 4 * kMiB);
  EXPECT_EQ(with_quota(QIF_ALL, 1024, 5 * kMiB), 0u);  // over the limit (a soft grace, or root's writes)
  // No hard limit: the volume's free space, whatever the record's other figures say.
  EXPECT_GT(with_quota(QIF_ALL, 0, kMiB), 4 * kMiB);
  EXPECT_GT(with_quota(QIF_ALL & ~QIF_BLIMITS, 1024, 0), 4 * kMiB);
  // A limit beyond the volume leaves the volume's free space.
  EXPECT_LT(with_quota(QIF_ALL, std::uint64_t{1} << 50, 0), std::uint64_t{1} << 60);
}

// Whatever already has the temporary file's name (a file, or a link planted to divert the bytes) is never
// opened, truncated or removed, and the target is not touched.
TEST(Files, ReplacingNeverOpensWhatAlreadyHasTheTemporaryName) {
  test::TempDir dir;
  const std::filesystem::path victim = dir / "victim.txt";
  std::ofstream(victim) << "victim";
  std::ofstream(dir / "target.json") << "old";
  std::filesystem::create_symlink(victim, dir / "link.part");
  std::ofstream(dir / "file.part") << "someone's";
  for (const char* temp : {"link.part", "file.part"}) {
    Status s = replace_file_durably(dir / "target.json", dir / temp, [](const WriteBytes& write) { return write("new"); });
    ASSERT_FALSE(s) << temp;
    const error::Io* io = s.error().get_if<error::Io>();
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(io->path, dir / temp);
    EXPECT_EQ(io->source.os_code, EEXIST);
  }
  const auto text = [](const std::filesystem::path& p) { return read_whole_file(p).value_or("(unreadable)"); };
  EXPECT_EQ(text(victim), "victim");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.part"));
  EXPECT_EQ(text(dir / "file.part"), "someone's");
  EXPECT_EQ(text(dir / "target.json"), "old");
}

// A finished file put in place is on the disk, with the rights it was given, before the call returns. (The
// target here is a new name: ext4 starts writing a file back by itself when it is renamed over another.)
TEST(Files, AFileMovedIntoPlaceIsOnTheDiskWithItsRights) {
  test::TempDir dir;
  const std::filesystem::path file = dir / "tess-launcher.update";
  std::ofstream(file) << std::string(200'000, 'n');
  std::filesystem::permissions(file, std::filesystem::perms(0600));
  const bool visible = test::flushes_are_visible(dir.path());

  ASSERT_TRUE(move_into_place_durably(file, dir / "tess-launcher", std::filesystem::perms(0750)));
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(std::filesystem::status(dir / "tess-launcher").permissions(), std::filesystem::perms(0750));
  if (visible) {
    EXPECT_EQ(test::unwritten_pages(dir / "tess-launcher"), 0u);
  }

  const auto missing =
      move_into_place_durably(dir / "gone", dir / "tess-launcher", std::filesystem::perms(0750));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().get_if<error::Io>()->path, dir / "gone");
}

}  // namespace
}  // namespace tess::platform
