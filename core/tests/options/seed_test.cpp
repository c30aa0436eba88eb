#include "options/seed.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "fs/data_dir.hpp"
#include "fs/read_file.hpp"
#include "support/temp_dir.hpp"

namespace tess::options {
namespace {

namespace stdfs = std::filesystem;

void write_bytes(const stdfs::path& path, std::string_view bytes) {
  stdfs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_bytes(const stdfs::path& path) {
  auto bytes = fs::read_file(path);
  EXPECT_TRUE(bytes) << core_error_display(bytes.error());
  return bytes.value_or("");
}

struct Seeding : ::testing::Test {
  test::TempDir dir;
  std::unique_ptr<launcher::Launcher> launcher = std::move(*launcher::open_launcher(dir / "Données"));
  stdfs::path instance = dir / "Données" / "instances" / "survie";
};

TEST(OptionsLines, OnlyTheInstancesPackListsAndLastServerAreKeptFromTheInstance) {
  struct Case {
    std::string_view line;
    bool from_source;
  };
  for (const auto& c : {Case{"resourcePacks:[\"file/a.zip\"]", false}, Case{"incompatibleResourcePacks:[]", false},
                        Case{"lastServer:play.example:25565", false}, Case{"lang:fr_fr", true},
                        Case{"resourcePacks", true}, Case{"resourcePacksExtra:1", true},
                        Case{"ResourcePacks:[]", true}, Case{" lastServer:x", true}, Case{"", true}}) {
    EXPECT_EQ(keep_options_line(c.line), c.from_source) << c.line;
  }
}

TEST(OptionsLines, MergeTakesTheSourcesLinesThenTheInstancesOwnLines) {
  const std::string source = "version:3465\r\nresourcePacks:[\"file/src.zip\"]\nlang:fr_fr\nlastServer:src\n";
  const std::string instance = "lang:en_us\nlastServer:mine\nresourcePacks:[\"file/mine.zip\"]\nfov:0.5";
  EXPECT_EQ(merge_options_text(source, instance),
            "version:3465\nlang:fr_fr\nlastServer:mine\nresourcePacks:[\"file/mine.zip\"]\n");
  EXPECT_EQ(merge_options_text(source, std::nullopt), "version:3465\nlang:fr_fr\n");
  EXPECT_EQ(merge_options_text("", std::nullopt), "\n");
  EXPECT_EQ(merge_options_text("a\n\nb", std::nullopt), "a\n\nb\n");
}

TEST(OptionsLines, InvalidUtf8IsReplacedOneCharacterPerBrokenSequence) {
  test::TempDir dir;
  // A lone continuation byte, a truncated three-byte sequence before ASCII, an overlong form and a valid "é".
  write_bytes(dir / "options.txt", "a\x80" "b\xE2\x82" "c\xC0\xAF" "d\xC3\xA9");
  auto text = read_text_lossy(dir / "options.txt");
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xEF\xBF\xBD\xEF\xBF\xBD" "d\xC3\xA9");
  EXPECT_TRUE(read_text_lossy(dir / "missing.txt").error().is<error::Io>());
}

TEST_F(Seeding, ANewInstanceGetsTheFilteredSharedOptions) {
  write_bytes(fs::shared_options_file(launcher->data_dir()),
              "lang:fr_fr\r\nresourcePacks:[\"vanilla\",\"file/x.zip\"]\nlastServer:a\nguiScale:2\n");
  auto seeded = seed_instance_options(*launcher, instance);
  ASSERT_TRUE(seeded) << core_error_display(seeded.error());
  EXPECT_TRUE(*seeded);
  EXPECT_EQ(read_bytes(instance / "options.txt"), "lang:fr_fr\nguiScale:2\n");
  // Seeding again finds the instance's file and leaves it alone, even when the shared file changed.
  write_bytes(fs::shared_options_file(launcher->data_dir()), "lang:de_de\n");
  EXPECT_EQ(seed_instance_options(*launcher, instance), false);
  EXPECT_EQ(read_bytes(instance / "options.txt"), "lang:fr_fr\nguiScale:2\n");
}

TEST_F(Seeding, NothingHappensWithoutASharedOptionsFile) {
  EXPECT_EQ(seed_instance_options(*launcher, instance), false);
  EXPECT_FALSE(stdfs::exists(instance));
  // A folder in place of the shared file is no file either.
  stdfs::create_directories(fs::shared_options_file(launcher->data_dir()));
  EXPECT_EQ(seed_instance_options(*launcher, instance), false);
  EXPECT_FALSE(stdfs::exists(instance));
}

TEST_F(Seeding, AnInstanceFileReachedThroughALinkCountsAsPresent) {
  write_bytes(fs::shared_options_file(launcher->data_dir()), "lang:fr_fr\n");
  write_bytes(dir / "elsewhere.txt", "lang:en_us\n");
  stdfs::create_directories(instance);
  stdfs::create_symlink(dir / "elsewhere.txt", instance / "options.txt");
  EXPECT_EQ(seed_instance_options(*launcher, instance), false);
  EXPECT_EQ(read_bytes(dir / "elsewhere.txt"), "lang:en_us\n");
}

TEST_F(Seeding, AFailedWriteIsTheError) {
  write_bytes(fs::shared_options_file(launcher->data_dir()), "lang:fr_fr\n");
  write_bytes(instance, "a file where the instance folder should be");
  auto seeded = seed_instance_options(*launcher, instance);
  ASSERT_FALSE(seeded);
  EXPECT_TRUE(seeded.error().is<error::Io>()) << core_error_debug(seeded.error());
  EXPECT_EQ(read_bytes(instance), "a file where the instance folder should be");
}

}  // namespace
}  // namespace tess::options
