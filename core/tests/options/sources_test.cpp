#include "options/sources.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>

#include "fs/read_file.hpp"
#include "support/temp_dir.hpp"

namespace tess::options {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;

void write_bytes(const stdfs::path& path, std::string_view bytes) {
  stdfs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

void set_time_ms(const stdfs::path& path, std::int64_t ms) {
  const auto sys = std::chrono::system_clock::time_point(std::chrono::milliseconds(ms));
  stdfs::last_write_time(path, std::chrono::file_clock::from_sys(sys));
}

modes::GameMode mode(std::string id, std::string name) {
  modes::GameMode m;
  m.id = std::move(id);
  m.name = std::move(name);
  return m;
}

struct Sources : ::testing::Test {
  test::TempDir dir;
  stdfs::path home = dir / "Zoé";
  stdfs::path data = dir / "Données" / "TessLauncher";
  system::KnownFolders folders{home / ".local/share", home / ".local/share", home / ".local/share", home};
};

TEST(OptionsLanguage, FirstLangLineTrimmed) {
  struct Case {
    std::string_view text;
    std::optional<std::string> language;
  };
  for (const auto& c : {Case{"version:1\nlang:fr_fr\n", "fr_fr"}, Case{"lang: en_us \r\n", "en_us"},
                        Case{"lang:", ""}, Case{"language:xx\n", std::nullopt}, Case{"lang\nx", std::nullopt},
                        Case{"lang:de_de\nlang:fr_fr", "de_de"}, Case{"", std::nullopt}}) {
    EXPECT_EQ(options_language(c.text), c.language) << c.text;
  }
}

TEST_F(Sources, NewestFirstOtherLaunchersBeforeModesAtEqualTimes) {
  const stdfs::path vanilla = home / ".minecraft" / "options.txt";
  const stdfs::path prism = home / ".local/share/PrismLauncher/instances/Été/.minecraft/options.txt";
  const stdfs::path lunar = home / ".lunarclient/profiles/default/options.txt";
  const stdfs::path pvp = data / "instances" / "pvp" / "options.txt";
  const stdfs::path survie = data / "instances" / "survie" / "options.txt";
  const stdfs::path own = data / "instances" / "current" / "options.txt";
  write_bytes(vanilla, "lang:fr_fr\n");
  write_bytes(lunar, "fov:0\n");
  write_bytes(prism, "lang:en_us\n");
  write_bytes(pvp, "lang:es_es\n");
  write_bytes(survie, "x\n");
  write_bytes(own, "lang:xx\n");
  write_bytes(home / ".feather" / "options.txt", "");  // empty: not offered
  set_time_ms(vanilla, 300);
  set_time_ms(lunar, 200);
  set_time_ms(prism, 100);
  set_time_ms(pvp, 200);
  set_time_ms(survie, -5000);  // before 1970: 0

  const std::vector<modes::GameMode> catalog{mode("survie", "Survie"), mode("current", "Actuel"),
                                             mode("pvp", "PvP"), mode("absent", "Absent")};
  const auto list = list_options_sources(folders, data, catalog, "current");
  const std::vector<OptionsSource> expected{
      {"Minecraft", std::nullopt, vanilla.native(), 300, "fr_fr"},
      {"Lunar Client", "default", lunar.native(), 200, std::nullopt},
      {"Tessaly", "PvP", pvp.native(), 200, "es_es"},
      {"Prism Launcher", "Été", prism.native(), 100, "en_us"},
      {"Tessaly", "Survie", survie.native(), 0, std::nullopt},
  };
  ASSERT_EQ(list.size(), expected.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(json::write_compact(list[i]), json::write_compact(expected[i])) << i;
  }
}

TEST_F(Sources, UnreadableFileOfferedWithoutLanguage) {
  const stdfs::path file = home / ".minecraft" / "options.txt";
  write_bytes(file, "lang:fr_fr\n");
  stdfs::permissions(file, stdfs::perms::none);
  std::vector<OptionsSource> list;
  options_source_entry(list, "Minecraft", std::nullopt, file);
  options_source_entry(list, "Minecraft", std::nullopt, home / ".minecraft");  // a folder
  options_source_entry(list, "Minecraft", std::nullopt, home / "missing.txt");
  ASSERT_EQ(list.size(), 1u);
  if (::geteuid() != 0) {
    EXPECT_EQ(list[0].language, std::nullopt);  // root reads every file
  }
}

TEST_F(Sources, CopyKeepsTheInstancesPackListsAndLastServer) {
  const stdfs::path source = home / ".minecraft" / "options.txt";
  write_bytes(source, "version:3465\r\nresourcePacks:[\"file/src.zip\"]\r\nlang:fr_fr\r\nlastServer:src\r\n");
  const stdfs::path instance = data / "instances" / "survie";
  write_bytes(instance / "options.txt", "lastServer:mine\nlang:en_us\nresourcePacks:[\"vanilla\"]\n");
  ASSERT_TRUE(copy_options_file(folders, data, instance, source));
  EXPECT_EQ(*fs::read_file(instance / "options.txt"),
            "version:3465\nlang:fr_fr\nlastServer:mine\nresourcePacks:[\"vanilla\"]\n");

  // Into an instance without a file: the source less the three kinds of lines.
  const stdfs::path fresh = data / "instances" / "neuf";
  stdfs::create_directories(fresh);
  ASSERT_TRUE(copy_options_file(folders, data, fresh, source));
  EXPECT_EQ(*fs::read_file(fresh / "options.txt"), "version:3465\nlang:fr_fr\n");
}

TEST_F(Sources, OnlyOfferedOptionsFilesAreCopied) {
  const stdfs::path instance = data / "instances" / "survie";
  stdfs::create_directories(instance);
  write_bytes(data / "shared" / "options.txt", "lang:fr_fr\n");
  write_bytes(data / "instances" / "pvp" / "options.txt", "lang:es_es\n");
  write_bytes(home / ".minecraft" / "options.txt", "lang:en_us\n");
  write_bytes(home / ".minecraft" / "optionsof.txt", "lang:en_us\n");
  write_bytes(home / "Documents" / "options.txt", "lang:de_de\n");
  write_bytes(home / ".minecraft" / "saves" / "options.txt", "lang:de_de\n");

  EXPECT_TRUE(copy_options_file(folders, data, instance, data / "shared" / "options.txt"));
  EXPECT_TRUE(copy_options_file(folders, data, instance, data / "instances" / "pvp" / "options.txt"));
  EXPECT_TRUE(copy_options_file(folders, data, instance, home / ".minecraft" / "options.txt"));
  EXPECT_EQ(*fs::read_file(instance / "options.txt"), "lang:en_us\n");

  for (const stdfs::path& refused :
       {home / ".minecraft" / "optionsof.txt", home / "Documents" / "options.txt",
        home / ".minecraft" / "saves" / "options.txt", home / ".minecraft" / "saves" / ".." / "options.txt",
        stdfs::path("options.txt")}) {
    const Status copied = copy_options_file(folders, data, instance, refused);
    ASSERT_FALSE(copied) << refused;
    EXPECT_EQ(std::string(error_code(copied.error())), "invalid_data");
    EXPECT_EQ(core_error_display(copied.error()),
              fmt::format("invalid data: {} is not an options file the launcher offered", refused.native()));
  }
  EXPECT_EQ(*fs::read_file(instance / "options.txt"), "lang:en_us\n");

  // Offered, but gone since the listing.
  const Status vanished = copy_options_file(folders, data, instance, home / ".lunarclient" / "options.txt");
  ASSERT_FALSE(vanished);
  stdfs::create_directories(home / ".lunarclient" / "profiles" / "default");
  const Status gone = copy_options_file(folders, data, instance, home / ".lunarclient/profiles/default/options.txt");
  ASSERT_FALSE(gone);
  EXPECT_EQ(std::string(error_code(gone.error())), "io");
}

// The instance's pack lists and last server are never lost: an instance file that cannot be read stops the
// copy with its error and stays as it was.
TEST_F(Sources, AnInstanceFileThatCannotBeReadStopsTheCopy) {
  const stdfs::path source = home / ".minecraft" / "options.txt";
  write_bytes(source, "lang:fr_fr\n");
  const stdfs::path instance = data / "instances" / "survie";
  stdfs::create_directories(instance);
  stdfs::create_symlink("options.txt", instance / "options.txt");  // a loop: no read can succeed, even as root
  const Status looped = copy_options_file(folders, data, instance, source);
  ASSERT_FALSE(looped);
  EXPECT_EQ(looped.error().get_if<error::Io>()->path, instance / "options.txt");
  EXPECT_TRUE(stdfs::is_symlink(instance / "options.txt"));

  if (::geteuid() != 0) {  // root reads every file
    stdfs::remove(instance / "options.txt");
    write_bytes(instance / "options.txt", "resourcePacks:[\"vanilla\",\"file/mine.zip\"]\n");
    stdfs::permissions(instance / "options.txt", stdfs::perms::none);
    const Status denied = copy_options_file(folders, data, instance, source);
    ASSERT_FALSE(denied);
    EXPECT_EQ(std::string(error_code(denied.error())), "io");
    stdfs::permissions(instance / "options.txt", stdfs::perms::owner_read);
    EXPECT_EQ(*fs::read_file(instance / "options.txt"), "resourcePacks:[\"vanilla\",\"file/mine.zip\"]\n");
  }
}

// A named pipe under the name options.txt, as the source or in the instance, is refused without being
// opened: opening it would wait for a writer that never comes.
TEST_F(Sources, OnlyRegularFilesAreOpened) {
  const stdfs::path regular = home / ".minecraft" / "options.txt";
  write_bytes(regular, "lang:fr_fr\n");
  const stdfs::path pipe_source = home / ".local/share/PrismLauncher/instances/Été/.minecraft/options.txt";
  stdfs::create_directories(pipe_source.parent_path());
  ASSERT_EQ(::mkfifo(pipe_source.c_str(), 0600), 0);
  const stdfs::path fine = data / "instances" / "survie";
  const stdfs::path piped = data / "instances" / "pvp";
  stdfs::create_directories(fine);
  stdfs::create_directories(piped);
  ASSERT_EQ(::mkfifo((piped / "options.txt").c_str(), 0600), 0);

  struct Case {
    stdfs::path instance;
    stdfs::path source;
    stdfs::path pipe;
  };
  for (const Case& c : {Case{fine, pipe_source, pipe_source}, Case{piped, regular, piped / "options.txt"}}) {
    auto copy = std::async(std::launch::async, [&] { return copy_options_file(folders, data, c.instance, c.source); });
    if (copy.wait_for(30s) != std::future_status::ready) {
      ::close(::open(c.pipe.c_str(), O_WRONLY | O_NONBLOCK));  // lets the stuck reader go
      FAIL() << "the copy waited on the named pipe " << c.pipe;
    }
    const Status copied = copy.get();
    ASSERT_FALSE(copied) << c.pipe;
    EXPECT_EQ(core_error_display(copied.error()), fmt::format("io error at {}: not a regular file", c.pipe.string()));
  }
  EXPECT_FALSE(stdfs::exists(fine / "options.txt"));
  EXPECT_EQ(stdfs::status(piped / "options.txt").type(), stdfs::file_type::fifo);
}

}  // namespace
}  // namespace tess::options
