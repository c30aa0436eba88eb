// Close-to-tray, re-show and quit, and the window commands, against the recording window system.
#include "desktop/window_lifecycle.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "desktop/window_commands.hpp"
#include "support/fake_window_system.hpp"

namespace tess::desktop {
namespace {

using testing::EmittedEvent;
using testing::FakeWindowSystem;

// Answers `close_to_tray` from a field and logs every other hook as a short string in `calls`, so
// tests can compare the exact order of presence, refresh and cancel calls.
class RecordingShell final : public ShellHooks {
 public:
  // Defaults to on. std::nullopt models a setting that could not be read, and the quit test shows
  // that this makes closing main quit.
  std::optional<bool> close_to_tray_setting = true;
  std::vector<std::string> calls;
  std::optional<bool> close_to_tray() override { return close_to_tray_setting; }
  void set_presence_visible(bool v) override { calls.push_back(v ? "presence visible" : "presence hidden"); }
  void refresh_if_stale() override { calls.push_back("refresh"); }
  void cancel_install() override { calls.push_back("cancel install"); }
};

// The lifecycle emits these two visibility events: hiding the windows sends visible false, and
// showing them again sends visible true.
const EmittedEvent kHidden{"tess://visibility", R"({"visible":false})", std::nullopt};
const EmittedEvent kShown{"tess://visibility", R"({"visible":true})", std::nullopt};

// Main and console start visible and web-store starts hidden. Tray availability is read through
// the lambda when it is needed, so the `tray` field decides it at call time.
struct Lifecycle : ::testing::Test {
  FakeWindowSystem windows;
  RecordingShell shell;
  bool tray = true;
  WindowLifecycle lifecycle{windows, [this]() { return tray; }};

  void SetUp() override {
    windows.add("main", true);
    windows.add("console", true);
    windows.add("web-store", false);
    // Attached after construction: a lifecycle without a shell still runs, but it records no shell
    // calls and, as the quit variants show, closing main then quits.
    lifecycle.set_shell(&shell);
  }
};

TEST_F(Lifecycle, ClosingMainHidesEveryWindowAndShowBringsBackTheVisibleOnes) {
  // False means the close is not let through. The windows are hidden instead and no quit code is
  // set. Hiding follows the order in which windows were added, and web-store is hidden again even
  // though it was already hidden.
  EXPECT_FALSE(lifecycle.on_close_request("main"));
  EXPECT_FALSE(windows.quit_code);
  EXPECT_EQ(windows.calls, (std::vector<std::string>{"hide main", "hide console", "hide web-store"}));
  EXPECT_EQ(windows.events, std::vector<EmittedEvent>{kHidden});
  EXPECT_EQ(shell.calls, std::vector<std::string>{"presence hidden"});

  windows.calls.clear();
  shell.calls.clear();
  lifecycle.show_main_window();
  // Of the other windows only console was visible before the hide, so it alone is shown again.
  // Main is then unminimized, shown and focused in that order, while web-store stays hidden.
  EXPECT_EQ(windows.calls, (std::vector<std::string>{"show console", "unminimize main", "show main", "focus main"}));
  EXPECT_FALSE(windows.find("web-store")->visible);
  EXPECT_EQ(windows.events, (std::vector<EmittedEvent>{kHidden, kShown}));
  // Presence is restored before the refresh.
  EXPECT_EQ(shell.calls, (std::vector<std::string>{"presence visible", "refresh"}));

  // Nothing is remembered any more: a second re-show touches only the main window.
  windows.calls.clear();
  // The set of windows hidden by the close was cleared by the first re-show.
  lifecycle.show_main_window();
  EXPECT_EQ(windows.calls, (std::vector<std::string>{"unminimize main", "show main", "focus main"}));
  EXPECT_EQ(windows.events.back(), kShown);
}

TEST_F(Lifecycle, RememberedWindowDestroyedMeanwhileIsSkipped) {
  lifecycle.on_close_request("main");
  // Index 1 is console, the second window added in SetUp, so the remembered window is no longer
  // found and the re-show skips it without error.
  windows.windows.erase(windows.windows.begin() + 1);  // the console is gone
  windows.calls.clear();
  lifecycle.show_main_window();
  EXPECT_EQ(windows.calls, (std::vector<std::string>{"unminimize main", "show main", "focus main"}));
}

// Only main is intercepted: closing any other window returns true and produces no window calls and
// no events.
TEST_F(Lifecycle, OtherWindowsCloseNormally) {
  EXPECT_TRUE(lifecycle.on_close_request("console"));
  EXPECT_TRUE(lifecycle.on_close_request("web-store"));
  EXPECT_TRUE(windows.calls.empty());
  EXPECT_TRUE(windows.events.empty());
}

TEST_F(Lifecycle, ClosingMainQuitsWithoutTrayOrWithCloseToTrayOffOrUnreadable) {
  struct Variant {
    bool tray;
    std::optional<bool> setting;
    bool shell;
  };
  // The variants are no tray, the setting off, the setting unreadable, and no shell at all. In the
  // last one tray and setting are both true, yet main still quits because there is nothing to ask
  // the setting from. Each variant quits with code 0 and emits no visibility event. When a shell
  // is attached, "cancel install" is its only call.
  for (const Variant v : {Variant{false, true, true}, Variant{true, false, true}, Variant{true, std::nullopt, true},
                          Variant{true, true, false}}) {
    FakeWindowSystem w;
    w.add("main", true);
    RecordingShell s;
    s.close_to_tray_setting = v.setting;
    WindowLifecycle l(w, [&]() { return v.tray; });
    if (v.shell) l.set_shell(&s);
    EXPECT_FALSE(l.on_close_request("main"));
    EXPECT_EQ(w.quit_code, 0);
    EXPECT_TRUE(w.events.empty());
    EXPECT_EQ(s.calls, v.shell ? std::vector<std::string>{"cancel install"} : std::vector<std::string>{});
  }
}

// Never calls back, so the page gets no release answer during the test.
class UnansweredLookup final : public ReleaseLookup {
 public:
  void look_for_release(std::function<void(std::optional<std::string>)>) override {}
};

// A main page that is not loaded yet is loaded before the window is shown. Hiding and re-showing
// it later loads nothing again, and no timer is scheduled.
TEST_F(Lifecycle, TheMainPageLoadsBeforeTheWindowShowsAndStaysInTheTray) {
  UnansweredLookup releases;
  MainPage page(windows, releases);
  lifecycle.set_page(&page);
  windows.find("main")->page_loaded = false;
  lifecycle.show_main_window();
  EXPECT_EQ(windows.calls, (std::vector<std::string>{"load main", "unminimize main", "show main", "focus main"}));
  lifecycle.on_close_request("main");
  lifecycle.show_main_window();
  EXPECT_TRUE(windows.page_loaded("main"));
  EXPECT_EQ(std::count(windows.calls.begin(), windows.calls.end(), "load main"), 1);
  EXPECT_TRUE(windows.timer_delays().empty());
}

// Without a main window, showing makes no calls and emits no events.
TEST_F(Lifecycle, ShowWithoutMainWindowDoesNothing) {
  FakeWindowSystem empty;
  WindowLifecycle l(empty, [] { return true; });
  l.show_main_window();
  EXPECT_TRUE(empty.calls.empty());
  EXPECT_TRUE(empty.events.empty());
}

// Only the exact switch "--minimized" counts, together with a tray. A value, another letter case,
// a leading space or a single dash do not, while the switch's place in the list does not matter.
TEST(StartedMinimized, NeedsTheExactSwitchAndATray) {
  const std::vector<std::string> with{"--minimized"};
  EXPECT_TRUE(started_minimized(true, with));
  EXPECT_FALSE(started_minimized(false, with));
  for (const char* other : {"--minimized=1", "--Minimized", " --minimized", "-minimized"}) {
    EXPECT_FALSE(started_minimized(true, std::vector<std::string>{other})) << other;
  }
  EXPECT_TRUE(started_minimized(true, std::vector<std::string>{"x", "--minimized"}));
}

// Setup loads the page before it knows of the tray when the start cannot go into it: that must never
// be a start that does go into the tray, which loads no page.
TEST(StartedMinimized, OnlyAStartThatAsksGoesIntoTheTray) {
  // With a tray, asking to start minimized and starting minimized agree for every argument list.
  // Without a tray no start is minimized. The size is printed because a vector cannot be streamed.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"--minimized"}, {"x", "--minimized"}, {"--minimized=1"}, {"-minimized"}, {"--test-endpoints=f"}}) {
    EXPECT_EQ(asks_to_start_minimized(args), started_minimized(true, args)) << args.size();
    EXPECT_FALSE(started_minimized(false, args));
  }
}

// While `failure` is set, every open fails with that text and nothing is recorded.
class RecordingOpener final : public Opener {
 public:
  std::vector<std::string> opened;
  std::optional<std::string> failure;
  std::expected<void, std::string> open_url(const std::string& url) override {
    if (failure) return std::unexpected(*failure);
    opened.push_back(url);
    return {};
  }
};

// The first call creates the window with this spec, and the second only shows and focuses it, so
// "open console" appears once.
TEST(WindowCommands, ConsoleIsMadeOnceThenBroughtForward) {
  FakeWindowSystem windows;
  ASSERT_TRUE(open_console(windows));
  const auto& spec = windows.find("console")->spec;
  EXPECT_EQ(spec.page, "/console.html");
  EXPECT_EQ(spec.title, "Console du jeu");
  EXPECT_FALSE(spec.decorated);
  EXPECT_EQ(spec.min_width, 520);
  ASSERT_TRUE(open_console(windows));
  EXPECT_EQ(windows.calls, (std::vector<std::string>{"open console", "show console", "focus console"}));
}

// The window is labelled "web-" plus the given label. A second open under the same label with
// another allowed URL reuses the window and keeps the first page. The refused URL also uses the
// existing label, so the host check comes before the reuse. When the window system refuses, both
// commands fail with a "window" error carrying its text.
TEST(WindowCommands, WebWindowIsCheckedLabelledAndNotReloaded) {
  FakeWindowSystem windows;
  const AllowedHosts hosts = default_allowed_hosts();
  ASSERT_TRUE(open_web(windows, hosts, "store", "https://tessaly.invalid/boutique", "Boutique"));
  const auto& web = *windows.find("web-store");
  EXPECT_FALSE(web.app);
  EXPECT_EQ(web.spec.page, "https://tessaly.invalid/boutique");
  EXPECT_TRUE(web.spec.maximized);
  EXPECT_EQ(web.spec.min_width, 900);

  ASSERT_TRUE(open_web(windows, hosts, "store", "https://discord.com/other", "Autre"));
  EXPECT_EQ(windows.find("web-store")->spec.page, "https://tessaly.invalid/boutique");

  const auto refused = open_web(windows, hosts, "store", "https://youtu.be/x", "x");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "url_not_allowed");

  windows.refuse_windows = "no display";
  EXPECT_EQ(open_web(windows, hosts, "other", "https://discord.com/", "x").error(), (CommandError{"window", "no display"}));
  EXPECT_EQ(open_console(windows).error(), (CommandError{"window", "no display"}));
}

// The user info "me@" is dropped and the host is lowercased before the opener sees the URL. A host
// outside the allowed list never reaches the opener, and an opener failure comes back as an
// "opener" error.
TEST(WindowCommands, ExternalLinkGoesToTheOpenerNormalised) {
  RecordingOpener opener;
  const AllowedHosts hosts = default_allowed_hosts();
  ASSERT_TRUE(open_external(opener, hosts, "https://me@YouTube.com/watch?v=1"));
  EXPECT_EQ(opener.opened, std::vector<std::string>{"https://youtube.com/watch?v=1"});
  EXPECT_EQ(open_external(opener, hosts, "https://example.com/").error().code, "url_not_allowed");
  opener.failure = "no browser";
  EXPECT_EQ(open_external(opener, hosts, "https://discord.gg/x").error(), (CommandError{"opener", "no browser"}));
}

}  // namespace
}  // namespace tess::desktop
