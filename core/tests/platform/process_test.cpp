#include "platform/process.hpp"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "support/descriptors_taken.hpp"
#include "support/temp_dir.hpp"

namespace tess::platform {
namespace {

using namespace std::chrono_literals;

std::string read_all(const UniqueFd& fd) {
  std::string out;
  char buf[256];
  ssize_t n;
  while ((n = ::read(fd.get(), buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  return out;
}

SpawnedProcess spawn_sh(const std::string& script, const std::filesystem::path& dir, std::vector<EnvVar> env = {}) {
  auto spawned = spawn_process(ProcessSpec{"/bin/sh", {"-c", script}, dir, std::move(env), std::nullopt});
  EXPECT_TRUE(spawned) << (spawned ? 0 : spawned.error());
  return std::move(*spawned);
}

TEST(Process, ChildRunsInItsOwnSessionInTheWorkingFolderWithBothStreamsPiped) {
  test::TempDir dir;
  auto child = spawn_sh("pwd; echo \"$TESS_X\"; cut -d' ' -f6 /proc/$$/stat >&2; read line; echo \"in:$line\"; exit 3",
                        dir.path(), {{"TESS_X", "first"}, {"TESS_X", "last"}});
  std::string out = read_all(child.stdout_pipe);
  std::string err = read_all(child.stderr_pipe);
  EXPECT_EQ(out, dir.path().string() + "\nlast\nin:\n");  // standard input is empty
  EXPECT_EQ(err, std::to_string(child.process.pid()) + "\n");  // the session is the child's own
  EXPECT_EQ(child.process.wait(nullptr, std::nullopt), ProcessHandle::Wait::Ended);
  EXPECT_EQ(child.process.collect_exit(), 3);
}

TEST(Process, APassedFileIsTheChildsAloneAndNamedNowhere) {
  test::TempDir dir;
  const std::string path = passed_file_path();
  auto spawned = spawn_process(ProcessSpec{"/bin/sh",
                                           {"-c", "readlink " + path + "; ls /proc/$$/fd; cat " + path},
                                           dir.path(),
                                           {},
                                           std::string("le fichier\n\"privé\"")});
  ASSERT_TRUE(spawned) << spawned.error();
  // In memory, no folder holds it; the child gets no other descriptor of the launcher's.
  EXPECT_EQ(read_all(spawned->stdout_pipe), "/memfd:passed-file (deleted)\n0\n1\n2\n3\nle fichier\n\"privé\"");
  EXPECT_EQ(spawned->process.collect_exit(), 0);
}

TEST(Process, KillEndsTheChildWithTheSignalsCode) {
  test::TempDir dir;
  auto child = spawn_sh("exec sleep 600", dir.path());
  Wakeup stop;
  EXPECT_FALSE(stop.raised());
  EXPECT_EQ(child.process.wait(&stop, 0ms), ProcessHandle::Wait::TimedOut);
  stop.raise();
  stop.raise();
  EXPECT_TRUE(stop.raised());
  EXPECT_EQ(child.process.wait(&stop, std::nullopt), ProcessHandle::Wait::Woken);
  child.process.kill();
  EXPECT_EQ(child.process.wait(nullptr, std::nullopt), ProcessHandle::Wait::Ended);
  // Once ended, the end wins over a raised flag.
  EXPECT_EQ(child.process.wait(&stop, std::nullopt), ProcessHandle::Wait::Ended);
  EXPECT_EQ(child.process.collect_exit(), 128 + SIGKILL);
}

TEST(Process, MissingProgramIsNotFound) {
  test::TempDir dir;
  auto spawned = spawn_process(ProcessSpec{dir / "no-java", {}, dir.path(), {}, std::nullopt});
  ASSERT_FALSE(spawned);
  EXPECT_EQ(spawned.error(), ENOENT);
}

TEST(Process, OpenedOnlyWithTheRecordedStartTime) {
  test::TempDir dir;
  auto child = spawn_sh("exec sleep 600", dir.path());
  const auto pid = child.process.pid();
  auto start = process_start_time(pid);
  ASSERT_TRUE(start);

  // Another start time: the id is taken to belong to another program and nothing is opened.
  EXPECT_FALSE(open_matching_process(pid, *start + 1));
  EXPECT_FALSE(open_matching_process(0, *start));
  EXPECT_FALSE(child.process.has_ended());

  auto same = open_matching_process(pid, *start);
  ASSERT_TRUE(same);
  EXPECT_FALSE(same->is_child());
  same->kill();
  EXPECT_EQ(same->wait(nullptr, std::nullopt), ProcessHandle::Wait::Ended);
  EXPECT_EQ(same->collect_exit(), std::nullopt);  // not our child: its code is unknown
  // Ended (a zombie until collected) counts as gone.
  EXPECT_EQ(process_start_time(pid), std::nullopt);
  EXPECT_FALSE(open_matching_process(pid, *start));
  EXPECT_EQ(child.process.collect_exit(), 128 + SIGKILL);
}

TEST(Process, EndedOnlyOnceGoneOrItsIdTakenByAnotherStart) {
  test::TempDir dir;
  auto child = spawn_sh("exec sleep 600", dir.path());
  const auto pid = child.process.pid();
  const auto start = process_start_time(pid).value();
  EXPECT_FALSE(matching_process_ended(pid, start));
  EXPECT_TRUE(matching_process_ended(pid, start + 1));
  {
    // Without a descriptor to look with, nothing can be told: the process is taken to run on.
    test::DescriptorsTaken all(0);
    EXPECT_FALSE(matching_process_ended(pid, start + 1));
  }
  child.process.kill();
  ASSERT_EQ(child.process.wait(nullptr, std::nullopt), ProcessHandle::Wait::Ended);
  EXPECT_TRUE(matching_process_ended(pid, start));  // a zombie until collected
  child.process.collect_exit();
  EXPECT_TRUE(matching_process_ended(pid, start));
  EXPECT_TRUE(matching_process_ended(0, start));
}

TEST(Process, StartTimeOfThisProcessIsStable) {
  auto self = process_start_time(static_cast<std::uint32_t>(::getpid()));
  ASSERT_TRUE(self);
  EXPECT_EQ(process_start_time(static_cast<std::uint32_t>(::getpid())), self);
}

TEST(Process, Utf8LocaleFromTheFirstVariableSet) {
  auto env_of = [](std::vector<std::pair<std::string, std::string>> vars) -> EnvLookup {
    return [vars](std::string_view name) -> std::optional<std::string> {
      for (const auto& [k, v] : vars)
        if (k == name) return v;
      return std::nullopt;
    };
  };
  EXPECT_TRUE(locale_is_utf8(env_of({{"LANG", "fr_FR.UTF-8"}})));
  EXPECT_TRUE(locale_is_utf8(env_of({{"LC_ALL", ""}, {"LC_CTYPE", "C.utf8"}, {"LANG", "C"}})));
  EXPECT_FALSE(locale_is_utf8(env_of({{"LC_CTYPE", "POSIX"}, {"LANG", "fr_FR.UTF-8"}})));
  EXPECT_FALSE(locale_is_utf8(env_of({})));
}

}  // namespace
}  // namespace tess::platform
