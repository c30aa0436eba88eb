#include "fs/write_atomic.hpp"

#include <gtest/gtest.h>
#include <openssl/rand.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "fs/read_file.hpp"
#include "fs/temporary.hpp"
#include "support/temp_dir.hpp"

namespace tess::fs {
namespace {

namespace stdfs = std::filesystem;

std::string slurp(const stdfs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The names of the temporary files in a folder.
std::vector<std::string> temporaries_in(const stdfs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : stdfs::directory_iterator(folder)) {
    if (is_temporary_name(e.path().filename().native())) names.push_back(e.path().filename());
  }
  return names;
}

int repeated_bytes(unsigned char* out, int count) {
  std::fill_n(out, count, 0x5a);
  return 1;
}
int always_ready() { return 1; }
constexpr RAND_METHOD kRepeatingRandom{nullptr, repeated_bytes, nullptr, nullptr, repeated_bytes, always_ready};

// While it lives, OpenSSL's random source gives the same bytes at every draw, so that every write names
// its temporary file alike and a test knows the name of the next one. (Through OpenSSL's older interface,
// which version 3 still serves.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
class RepeatingRandom {
 public:
  RepeatingRandom() : saved_(RAND_get_rand_method()) { RAND_set_rand_method(&kRepeatingRandom); }
  ~RepeatingRandom() { RAND_set_rand_method(saved_); }
  RepeatingRandom(const RepeatingRandom&) = delete;
  RepeatingRandom& operator=(const RepeatingRandom&) = delete;

 private:
  const RAND_METHOD* saved_;
};
#pragma GCC diagnostic pop

const error::Io& io_of(const Status& s) {
  const error::Io* io = s.error().get_if<error::Io>();
  EXPECT_NE(io, nullptr) << core_error_debug(s.error());
  static const error::Io none{};
  return io ? *io : none;
}

TEST(WriteAtomic, CreatesFoldersAndReplacesWhole) {
  test::TempDir dir;
  const stdfs::path target = dir / "données" / "instances" / "été" / "instance.json";
  ASSERT_TRUE(write_atomic(target, "a much longer first content"));
  EXPECT_EQ(slurp(target), "a much longer first content");
  ASSERT_TRUE(write_atomic(target, "short"));
  EXPECT_EQ(slurp(target), "short");
  ASSERT_TRUE(write_atomic(target, ""));
  EXPECT_EQ(slurp(target), "");
  EXPECT_TRUE(temporaries_in(target.parent_path()).empty());
}

TEST(WriteAtomic, TargetThatIsAFolderFailsAtTheRenameAndLeavesNoPart) {
  test::TempDir dir;
  const stdfs::path target = dir / "config.json";
  stdfs::create_directories(target / "inside");
  Status s = write_atomic(target, "{}");
  ASSERT_FALSE(s);
  EXPECT_EQ(io_of(s).path, target);
  EXPECT_TRUE(io_of(s).source.os_code.has_value());
  EXPECT_TRUE(temporaries_in(dir.path()).empty());
  EXPECT_TRUE(stdfs::is_directory(target / "inside"));
}

TEST(WriteAtomic, ParentThatCannotBeCreatedNamesTheParent) {
  test::TempDir dir;
  {
    std::ofstream(dir / "blocker") << "a file where a folder should be";
  }
  const stdfs::path target = dir / "blocker" / "sub" / "instance.json";
  Status s = write_atomic(target, "{}");
  ASSERT_FALSE(s);
  EXPECT_EQ(io_of(s).path, target.parent_path());
  EXPECT_TRUE(temporaries_in(dir.path()).empty());
  EXPECT_EQ(slurp(dir / "blocker"), "a file where a folder should be");
}

TEST(WriteAtomic, FailedWriteKeepsTheOldFileAndRemovesThePart) {
  test::TempDir dir;
  const stdfs::path target = dir / "accounts.json";
  ASSERT_TRUE(write_atomic(target, "old"));
  // A file size limit makes the write itself fail (with EFBIG once the signal is ignored).
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  Status s = write_atomic(target, std::string(1 << 16, 'x'));
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
  ASSERT_FALSE(s);
  EXPECT_EQ(io_of(s).path.parent_path(), dir.path());
  EXPECT_TRUE(is_temporary_name(io_of(s).path.filename().native())) << io_of(s).path;
  EXPECT_EQ(io_of(s).source.os_code, EFBIG);
  EXPECT_TRUE(temporaries_in(dir.path()).empty());
  EXPECT_EQ(slurp(target), "old");
}

TEST(WriteAtomic, TemporaryFileThatCannotBeOpenedNamesIt) {
  test::TempDir dir;
  // A target name that is allowed but leaves no room for the temporary name's suffix.
  const stdfs::path target = dir / std::string(230, 'r');
  Status s = write_atomic(target, "{}");
  ASSERT_FALSE(s);
  EXPECT_EQ(io_of(s).path.parent_path(), dir.path());
  EXPECT_TRUE(io_of(s).path.filename().native().starts_with(target.filename().native()));
  EXPECT_EQ(io_of(s).source.os_code, ENAMETOOLONG);
  EXPECT_FALSE(stdfs::exists(target));
}

// The temporary file's name is drawn at random for each write, so that nobody can plant anything there
// beforehand. Should somebody guess it all the same (here the random source repeats itself), a link there
// is never followed: the write fails on it, naming it, and the file it points to, the link and the target
// stay as they were.
TEST(WriteAtomic, ALinkPlantedAtTheTemporaryFileIsNeverFollowed) {
  test::TempDir dir;
  const stdfs::path victim = dir / "elsewhere.txt";
  {
    std::ofstream(victim) << "not yours";
  }
  const stdfs::path target = dir / "config.json";
  const RepeatingRandom repeating;
  stdfs::path temporary;
  ASSERT_TRUE(write_atomic(target, [&](const platform::WriteBytes& write) {
    const std::vector<std::string> names = temporaries_in(dir.path());
    if (names.size() == 1) temporary = dir / names.front();
    return write("{}");
  }));
  ASSERT_FALSE(temporary.empty()) << "the write's temporary file was not seen";
  stdfs::create_symlink(victim, temporary);

  Status s = write_atomic(target, "new");
  EXPECT_EQ(slurp(victim), "not yours");
  EXPECT_TRUE(stdfs::is_symlink(temporary));
  EXPECT_TRUE(stdfs::is_regular_file(stdfs::symlink_status(target)));
  EXPECT_EQ(slurp(target), "{}");
  ASSERT_FALSE(s);
  EXPECT_EQ(io_of(s).path, temporary);
  EXPECT_EQ(io_of(s).source.os_code, EEXIST);
}

TEST(WriteAtomic, TheFileIsTheOwnersAlone) {
  test::TempDir dir;
  const mode_t previous = ::umask(022);
  ASSERT_TRUE(write_atomic(dir / "secrets.bin", "sealed"));
  ::umask(previous);
  EXPECT_EQ(stdfs::status(dir / "secrets.bin").permissions(), stdfs::perms::owner_read | stdfs::perms::owner_write);
}

TEST(WriteAtomic, ConcurrentWritersOfOnePathNeverShareTheTemporaryFile) {
  test::TempDir dir;
  const stdfs::path target = dir / "mods.json";
  constexpr int kWriters = 8;
  constexpr int kRounds = 40;
  std::vector<std::string> contents;
  for (int w = 0; w < kWriters; ++w) contents.push_back(std::string(20000 + w * 977, static_cast<char>('a' + w)));

  std::vector<std::thread> threads;
  std::vector<int> failures(kWriters, 0);
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      for (int r = 0; r < kRounds; ++r) {
        if (!write_atomic(target, contents[w])) ++failures[w];
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int w = 0; w < kWriters; ++w) EXPECT_EQ(failures[w], 0) << "writer " << w;
  const std::string final_content = slurp(target);
  EXPECT_NE(std::find(contents.begin(), contents.end(), final_content), contents.end());
  EXPECT_TRUE(temporaries_in(dir.path()).empty());
}

TEST(WriteAtomic, BlockingFormRunsOnThePool) {
  test::TempDir dir;
  rt::ThreadPool blocking(2);
  ASSERT_TRUE(write_atomic_blocking(blocking, dir / "a" / "b.json", "{}"));
  EXPECT_EQ(slurp(dir / "a" / "b.json"), "{}");
  Status failed = write_atomic_blocking(blocking, dir / "a", "{}");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().get_if<error::Io>()->path, dir / "a");
}

TEST(ReadFile, MissingIsNoneOtherFailuresAreIo) {
  test::TempDir dir;
  Result<std::optional<std::string>> missing = read_file_if_exists(dir / "nope.json");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->has_value());

  Result<std::string> strict = read_file(dir / "nope.json");
  ASSERT_FALSE(strict);
  EXPECT_EQ(strict.error().get_if<error::Io>()->path, dir / "nope.json");

  Result<std::optional<std::string>> folder = read_file_if_exists(dir.path());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().get_if<error::Io>()->path, dir.path());

  ASSERT_TRUE(write_atomic(dir / "é.txt", "bytes"));
  EXPECT_EQ(read_file(dir / "é.txt").value(), "bytes");
}

}  // namespace
}  // namespace tess::fs
