#include <gtest/gtest.h>

#include <map>

#include "platform/folders.hpp"
#include "platform/platform.hpp"
#include "platform/system_facts.hpp"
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

}  // namespace
}  // namespace tess::platform
