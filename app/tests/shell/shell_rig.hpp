#pragma once
// What shell tests run against: a desktop that records every emitted event (from any thread), a scripted
// game side, the application state of a temporary data folder, and a call helper that waits for a
// command's answer envelope.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "desktop/window_system.hpp"
#include "endpoints/endpoints.hpp"
#include "shell/app.hpp"
#include "shell/dispatcher.hpp"
#include "support/fake_catalog.hpp"
#include "support/fake_http.hpp"
#include "support/patience.hpp"
#include "support/temp_dir.hpp"

namespace tess::shell::testing {

struct Emitted {
  std::string event;
  std::string payload;
  std::optional<std::string> target;
  friend bool operator==(const Emitted&, const Emitted&) = default;
};

class FakeDesktop final : public desktop::WindowSystem {
 public:
  std::vector<Emitted> events() const;
  std::vector<Emitted> events_named(std::string_view event) const;
  // Waits (at most `test::kPatience`) until `ready` holds over the events; returns what it gives at the end.
  bool wait_for(const std::function<bool(const std::vector<Emitted>&)>& ready) const;
  bool wait_for_count(std::string_view event, std::size_t count) const;

  std::vector<std::string> window_labels() const override;
  bool exists(std::string_view label) const override;
  bool is_visible(std::string_view label) const override;
  void show(std::string_view) override {}
  void hide(std::string_view) override {}
  void unminimize(std::string_view) override {}
  void focus(std::string_view) override {}
  bool page_loaded(std::string_view label) const override { return exists(label); }
  void load_page(std::string_view) override {}
  std::expected<void, std::string> open_app_window(const desktop::WindowSpec& spec) override;
  std::expected<void, std::string> open_web_window(const desktop::WindowSpec& spec) override;
  // Every event is recorded; a page's failure to take it is told to whoever asks when one is set.
  void emit(std::string_view event, std::string payload_json, std::optional<std::string> target,
            desktop::Delivery delivered) override;
  void fail_deliveries(std::string why);
  void quit(int exit_code) override;
  // Taken as a quit at once; the delay asked for is kept.
  void quit_forgetting_web_data(std::chrono::milliseconds delay, int exit_code) override;
  // Runs the work at once, on the calling thread.
  void run_after(std::chrono::milliseconds, std::function<void()> work) override { work(); }
  // The exit code of the first quit request, waiting at most `test::kPatience` for one; none when none came.
  std::optional<int> wait_for_quit() const;
  std::optional<int> quit_code() const;
  std::optional<std::chrono::milliseconds> quit_delay() const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  std::vector<Emitted> events_;
  std::optional<std::string> delivery_failure_;
  std::optional<int> quit_code_;
  std::optional<std::chrono::milliseconds> quit_delay_;
  std::vector<std::string> windows_{"main"};
};

// A start-at-login entry that only remembers whether it is on, and whether it was ever changed; a broken one
// throws when changed, as a body that fails beyond its errors.
class FakeLaunchAtLogin final : public desktop::LaunchAtLogin {
 public:
  std::expected<bool, std::string> is_enabled() override { return enabled.load(); }
  std::expected<void, std::string> enable() override;
  std::expected<void, std::string> disable() override;
  std::atomic<bool> enabled{false};
  std::atomic<int> changes{0};
  std::atomic<bool> broken{false};
};

// A game the scripted side hands out: records the gate and stop requests.
class FakeGame final : public TrackedGame {
 public:
  void open_gate() override { gate_opened = true; }
  void request_stop() override { ++stop_requests; }
  std::atomic<bool> gate_opened{false};
  std::atomic<int> stop_requests{0};
};

// The core's own game that nothing watches, with the looks at it counted.
class CountedUnwatchedGame final : public UnwatchedGame {
 public:
  explicit CountedUnwatchedGame(std::shared_ptr<UnwatchedGame> game) : game_(std::move(game)) {}
  void open_gate() override { game_->open_gate(); }
  void request_stop() override { game_->request_stop(); }
  bool report_if_ended() override;
  // Waits (at most `test::kPatience`) until `count` looks have ended; false when they have not.
  bool wait_for_looks(int count) const;

 private:
  std::shared_ptr<UnwatchedGame> game_;
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  int looks_ = 0;
};

class FakeOpener final : public desktop::Opener {
 public:
  std::expected<void, std::string> open_url(const std::string& url) override {
    opened.push_back(url);
    return {};
  }
  std::vector<std::string> opened;
};

// The game side as a test scripts it: each operation runs the test's function when set.
class ScriptedGames final : public GameServices {
 public:
  std::function<Result<std::shared_ptr<TrackedGame>>(const modes::GameMode&, install::ProgressSink, GameEventSink)>
      play;
  std::function<Status(const modes::GameMode&, install::ProgressSink)> install;
  std::function<Status(const modes::GameMode&, install::ProgressSink)> repair;
  std::optional<launch::RunningGame> running;
  std::function<Result<std::shared_ptr<TrackedGame>>(GameEventSink)> reattach;

  Result<std::shared_ptr<TrackedGame>> play_mode(const modes::GameMode& mode, const accounts::Account&, std::uint32_t heap_mb,
                                                 install::ProgressSink progress, GameEventSink events) override;
  Status run_install_guarded(const modes::GameMode& mode, install::ProgressSink progress) override;
  Status run_repair_guarded(const modes::GameMode& mode, install::ProgressSink progress) override;
  std::optional<launch::RunningGame> load_running_game() override { return running; }
  Result<std::shared_ptr<TrackedGame>> reattach_game(const launch::RunningGame&, GameEventSink events) override;
  // Not scripted: the core's own, over `core`, its looks counted; the last one handed out is kept in
  // `unwatched`.
  std::shared_ptr<UnwatchedGame> unwatched_game(const launch::RunningGame& game, GameEventSink events) override;
  std::string crash_summary(const std::vector<std::string>& lines, std::optional<std::int32_t> code) override;

  std::atomic<std::uint32_t> last_heap_mb{0};
  GameServices* core = nullptr;
  std::shared_ptr<CountedUnwatchedGame> unwatched;
};

// The modes of the rig's catalog, each with one icon: alpha (recommends 3072 MiB), beta, premium (Microsoft
// accounts only) and closed (not open yet).
std::string catalog_manifest(std::uint64_t published, const std::vector<std::string>& ids);

// The server holds its replies on a path, before their head, until the test lets them go (`release_all`),
// at the latest when the guard goes: a test that fails half-way leaves no request held.
struct HeldReplies {
  HeldReplies(test::FakeHttpServer& held_by, const std::string& path, std::string body = "[]") : server(held_by) {
    server.serve(path, test::Reply::json(std::move(body)).delay_head(test::kPatience));
  }
  HeldReplies(const HeldReplies&) = delete;
  HeldReplies& operator=(const HeldReplies&) = delete;
  ~HeldReplies() { server.release_all(); }

  test::FakeHttpServer& server;
};

// One application over a temporary data folder, whose cached catalog (signed by the rig's key) holds the
// four modes. Members are destroyed in reverse: the runtime (joining every task) goes before anything the
// tasks use.
struct ShellRig {
  // `adjust` changes the launcher's settings before the state opens (to reach more fakes). The data
  // directory is the temporary folder itself, or `data_folder` inside it.
  explicit ShellRig(const std::function<void(launcher::LauncherSettings&)>& adjust = {},
                    std::string_view data_folder = {});
  // With the core's own game side in place of the scripted one, installing from the services at `endpoints`.
  explicit ShellRig(endpoints::Endpoints endpoints);

  ~ShellRig();

  // The launcher quits (its work stopped as quitting stops it) and starts again on the same data folder:
  // the application is built anew, the desktop keeps what it recorded and the servers keep serving.
  void restart();
  // Stops the application's work as quitting does.
  void stop();

  // The launcher service serves this catalog from now on.
  void publish(std::uint64_t published, const std::vector<std::string>& ids);
  // The launcher service serves every mode's icon.
  void serve_art();

  // Calls a command as the page would and waits for its envelope ({"ok":..} or {"err":..}).
  std::string call(const std::string& name, const std::string& args_json = "{}");
  // Calls a command without waiting: its envelope reaches the future once the event loop is played (as
  // `call` and `wait` do). With a call id, the page may cancel the call by it (`cancel`).
  std::future<std::string> call_async(const std::string& name, const std::string& args_json = "{}",
                                      const std::string& call_id = "");
  // Cancels the main window's call of that id, as the page would.
  void cancel(const std::string& call_id);
  // Plays the event loop until the envelope comes (at most `test::kPatience`); "(no answer)" without one.
  static std::string wait(std::future<std::string>& envelope);
  // Plays the event loop once, then tells whether the envelope has come: a call still waiting says no.
  static bool answered(std::future<std::string>& envelope);

  // The threads of the task pool when the application is (re)built.
  std::size_t task_threads = rt::task_pool_threads();
  test::TempDir dir;
  std::filesystem::path data_dir;
  test::FakeHttpServer service;
  test::CatalogSigner signer;
  FakeDesktop desktop;
  ScriptedGames games;
  FakeOpener opener;
  FakeLaunchAtLogin launch_at_login;
  std::unique_ptr<AppState> state;
  std::unique_ptr<GameServices> core_games;
  std::unique_ptr<Runtime> runtime;
  std::unique_ptr<App> app;
  std::unique_ptr<Dispatcher> dispatcher;

 private:
  void seed_catalog_cache();
  void open();

  std::function<void(launcher::LauncherSettings&)> adjust_;
  bool core_side_ = false;
};

}  // namespace tess::shell::testing
