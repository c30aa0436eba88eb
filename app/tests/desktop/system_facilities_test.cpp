// Single instance, launch at login, the link opener and the bridge's answers, on the real system:
// temporary folders (with a non-ASCII name), real sockets, real child processes, the GLib main context.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "desktop/bridge.hpp"
#include "desktop/launch_at_login.hpp"
#include "desktop/opener.hpp"
#include "desktop/single_instance.hpp"
#include "support/patience.hpp"

namespace tess::desktop {
namespace {

namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "tess-desktop-XXXXXX").string();
    path = fs::path(mkdtemp(pattern.data())) / "dossier-été";
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path.parent_path()); }
};

std::string read_file(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void pump_until(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + test::kPatience;
  while (!done() && std::chrono::steady_clock::now() < end) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// ---- single instance ---------------------------------------------------------------------------

TEST(SingleInstance, SecondClaimAsksTheFirstToShowItsWindow) {
  TempDir dir;
  auto first = SingleInstance::claim(dir.path);
  ASSERT_TRUE(first.has_value()) << first.error();
  ASSERT_TRUE(first->has_value());
  int shows = 0;
  (*first)->serve([&] { ++shows; });

  auto second = SingleInstance::claim(dir.path);
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_FALSE(second->has_value());
  pump_until([&] { return shows == 1; });
  EXPECT_EQ(shows, 1);

  // Anything but the one message is ignored.
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sock = (dir.path / "instance.sock").string();
  std::copy(sock.begin(), sock.end(), addr.sun_path);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(write(fd, "quit\n", 5), 5);
  close(fd);
  ASSERT_TRUE(SingleInstance::claim(dir.path).has_value());  // a real request queued behind it
  pump_until([&] { return shows >= 2; });
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(shows, 2);

  // Once the first instance is gone, the next start becomes the first, even with a stale socket left.
  first->reset();
  std::ofstream(dir.path / "instance.sock") << "stale";
  auto third = SingleInstance::claim(dir.path);
  ASSERT_TRUE(third.has_value()) << third.error();
  EXPECT_TRUE(third->has_value());
}

// An environment holding only the variables given.
platform::EnvLookup env_of(std::map<std::string, std::string, std::less<>> vars) {
  return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    auto found = vars.find(name);
    if (found == vars.end()) return std::nullopt;
    return found->second;
  };
}

TEST(SingleInstance, ChannelFolderIsPrivate) {
  TempDir dir;
  const auto env = env_of({{"XDG_RUNTIME_DIR", dir.path.string()}});
  chmod(dir.path.c_str(), 0700);

  auto made = instance_channel_dir(env);
  ASSERT_TRUE(made.has_value()) << made.error();
  EXPECT_EQ(*made, dir.path / "com.tessaly.launcher");
  struct stat st {};
  ASSERT_EQ(stat(made->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  chmod(made->c_str(), 0755);  // loosened by someone: made private again
  ASSERT_TRUE(instance_channel_dir(env).has_value());
  ASSERT_EQ(stat(made->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  fs::remove(*made);
  fs::create_directory_symlink(dir.path, *made);  // a link planted in its place is refused
  EXPECT_FALSE(instance_channel_dir(env).has_value());
}

// The channel never lies in a folder that another user owns or may write to (where they could take its
// place first): without a runtime folder of the user's own, it goes to the user's cache folder.
TEST(SingleInstance, ChannelFolderIsNeverInASharedFolder) {
  TempDir dir;
  const fs::path cache = dir.path / "cache";
  const fs::path shared = dir.path / "shared";  // like /tmp
  fs::create_directory(shared);
  chmod(shared.c_str(), 01777);
  fs::path foreign = dir.path / "foreign";  // another user's own runtime folder
  if (getuid() == 0) {
    fs::create_directory(foreign);
    chmod(foreign.c_str(), 0700);
    ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
  } else {
    foreign = "/";
  }
  const std::optional<std::string> runtimes[] = {std::nullopt, shared.string(), foreign.string(), "run/user/1000"};
  for (const auto& runtime : runtimes) {
    SCOPED_TRACE(runtime.value_or("(unset)"));
    std::map<std::string, std::string, std::less<>> vars{{"HOME", dir.path.string()}, {"XDG_CACHE_HOME", cache.string()}};
    if (runtime) vars.emplace("XDG_RUNTIME_DIR", *runtime);
    auto made = instance_channel_dir(env_of(vars));
    ASSERT_TRUE(made.has_value()) << made.error();
    EXPECT_EQ(*made, cache / "com.tessaly.launcher-instance");
    struct stat st {};
    ASSERT_EQ(lstat(made->c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, getuid());
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_FALSE(fs::exists(shared / "com.tessaly.launcher"));
  }

  // A cache folder that others may write to is no better: a clear refusal.
  chmod(cache.c_str(), 0777);
  auto refused = instance_channel_dir(env_of({{"HOME", dir.path.string()}, {"XDG_CACHE_HOME", cache.string()}}));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), cache.string() + " is not a folder that only this user may write to");
}

// ---- launch at login ---------------------------------------------------------------------------

TEST(LaunchAtLogin, EntryQuotesTheExecutablePath) {
  const std::string text = autostart_entry_text("/opt/mes jeux/été \"x\" $HOME `id` 100%\\/tess");
  EXPECT_NE(text.find("Exec=\"/opt/mes jeux/été \\\\\"x\\\\\" \\\\$HOME \\\\`id\\\\` 100%%\\\\\\\\/tess\" --minimized\n"),
            std::string::npos)
      << text;
  EXPECT_TRUE(text.starts_with("[Desktop Entry]\nType=Application\n"));
}

TEST(LaunchAtLogin, EnableDisableAndQuery) {
  TempDir dir;
  const fs::path entry = dir.path / "autostart" / "com.tessaly.launcher.desktop";
  AutostartEntry autostart(entry, "/usr/bin/tess-launcher");
  EXPECT_EQ(autostart.is_enabled(), false);
  ASSERT_TRUE(autostart.enable());
  EXPECT_EQ(read_file(entry), autostart_entry_text("/usr/bin/tess-launcher"));
  EXPECT_EQ(autostart.is_enabled(), true);
  EXPECT_FALSE(fs::exists(entry.string() + ".part"));

  // An entry for an executable that has moved counts as not enabled, so that it is written again.
  AutostartEntry moved(entry, "/opt/tess/tess-launcher");
  EXPECT_EQ(moved.is_enabled(), false);

  ASSERT_TRUE(autostart.disable());
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_TRUE(autostart.disable());  // already gone
}

class CountingEntry final : public LaunchAtLogin {
 public:
  std::expected<bool, std::string> state = false;
  bool fail = false;
  std::vector<std::string> calls;
  std::expected<bool, std::string> is_enabled() override { return state; }
  std::expected<void, std::string> enable() override { return change("enable", true); }
  std::expected<void, std::string> disable() override { return change("disable", false); }

 private:
  std::expected<void, std::string> change(const char* what, bool to) {
    calls.push_back(what);
    if (fail) return std::unexpected("read-only");
    state = to;
    return {};
  }
};

TEST(LaunchAtLogin, SyncChangesOnlyWhatDiffers) {
  CountingEntry e;
  sync_launch_at_login(e, false);
  EXPECT_TRUE(e.calls.empty());
  sync_launch_at_login(e, true);
  EXPECT_EQ(e.calls, std::vector<std::string>{"enable"});
  sync_launch_at_login(e, true);
  EXPECT_EQ(e.calls.size(), 1u);
  e.state = std::unexpected("cannot read");  // an unreadable state is treated as different
  sync_launch_at_login(e, false);
  EXPECT_EQ(e.calls.back(), "disable");
  e.fail = true;  // failures are only logged
  sync_launch_at_login(e, true);
  EXPECT_EQ(e.calls.back(), "enable");
}

// ---- opener ------------------------------------------------------------------------------------

// The browser a link starts is the player's: it creates files with the player's creation mask, not with
// the launcher's private one.
TEST(Opener, LinkIsOneArgumentOfAProgramWithThePlayersCreationMask) {
  TempDir dir;
  const fs::path script = dir.path / "fake-open";
  const fs::path out = dir.path / "args";
  std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" \"$(umask)\" > '" << out.string()
                        << ".tmp' && mv '" << out.string() << ".tmp' '" << out.string() << "'\n";
  fs::permissions(script, fs::perms::owner_all);
  const mode_t test_mask = ::umask(077);  // as the launcher runs
  SpawnOpener opener(022, {script.string()});
  const std::string url = "https://discord.com/a;$(touch pwned)&b='c' d";
  ASSERT_TRUE(opener.open_url(url));
  pump_until([&] { return fs::exists(out); });
  ::umask(test_mask);
  EXPECT_EQ(read_file(out), "1\n" + url + "\n0022\n");
  EXPECT_FALSE(fs::exists("pwned"));

  SpawnOpener missing(022, {(dir.path / "no-such-program").string()});
  EXPECT_FALSE(missing.open_url("https://discord.com/").has_value());
}

// ---- bridge answers ----------------------------------------------------------------------------

TEST(Reply, EnvelopesFirstAnswerWinsAndDroppedCallsAreRejected) {
  std::vector<std::string> got;
  {
    Reply r("test", [&](std::string e) { got.push_back(std::move(e)); });
    r.value(R"({"a":1})");
    r.text("late");
  }
  Reply("play", [&](std::string e) { got.push_back(std::move(e)); }).error(CommandError{"busy", "x \"is\" installing"});
  Reply("t", [&](std::string e) { got.push_back(std::move(e)); }).text("Command t not found");
  { Reply dropped("lost", [&](std::string e) { got.push_back(std::move(e)); }); }
  // An answer from another thread reaches the main context.
  std::thread([r = Reply("worker", [&](std::string e) { got.push_back(std::move(e)); })] { r.value("null"); }).join();
  pump_until([&] { return got.size() == 5; });
  EXPECT_EQ(got, (std::vector<std::string>{
                     R"({"ok":{"a":1}})",
                     R"({"err":{"code":"busy","message":"x \"is\" installing"}})",
                     R"({"err":"Command t not found"})",
                     R"({"err":"Command lost was dropped"})",
                     R"({"ok":null})",
                 }));
}

}  // namespace
}  // namespace tess::desktop
