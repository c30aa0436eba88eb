#include "shell/core_game_services.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

#include "launch/crash_summary.hpp"
#include "launch/play.hpp"
#include "launch/running_game.hpp"
#include "launch/supervision.hpp"
#include "launch/unwatched_game.hpp"
#include "pipeline/runners.hpp"

namespace tess::shell {

namespace {

GameEvent shell_event(const launch::GameEvent& event) {
  if (const auto* out = std::get_if<launch::StdoutLine>(&event.value)) return GameEvent{GameEvent::Stdout{out->text}};
  if (const auto* err = std::get_if<launch::StderrLine>(&event.value)) return GameEvent{GameEvent::Stderr{err->text}};
  return GameEvent{GameEvent::Exit{std::get<launch::Exited>(event.value).code}};
}

// What joins one game's supervision to the shell's sink until the services cut it. Each delivery holds the
// mutex, so cutting waits for the one under way and nothing reaches the shell afterwards.
class SinkLink {
 public:
  explicit SinkLink(GameEventSink sink) : sink_(std::move(sink)) {}

  void deliver(const launch::GameEvent& event) {
    std::lock_guard lock(mutex_);
    if (sink_) sink_(shell_event(event));
  }

  void cut() {
    GameEventSink released;  // the shell's sink goes outside the lock
    std::lock_guard lock(mutex_);
    released = std::exchange(sink_, nullptr);
  }

 private:
  std::mutex mutex_;
  GameEventSink sink_;
};

// The shell's hold on a game of the core. Once registered, dropping it leaves the game running: the slot
// lets go of a game either after its exit or because the launcher quits, and a quit must not end the game.
// Unregistered, dropping it stops the game, as the core's handle does.
class CoreTrackedGame final : public TrackedGame {
 public:
  explicit CoreTrackedGame(std::unique_ptr<launch::TrackedGame> game) : game_(std::move(game)) {}
  ~CoreTrackedGame() override {
    if (registered_.load()) game_->leave_running();
  }
  CoreTrackedGame(const CoreTrackedGame&) = delete;
  CoreTrackedGame& operator=(const CoreTrackedGame&) = delete;

  void open_gate() override {
    registered_.store(true);
    game_->open_gate();
  }
  void request_stop() override { game_->stop(); }

 private:
  std::unique_ptr<launch::TrackedGame> game_;
  std::atomic<bool> registered_{false};
};

class CoreUnwatchedGame final : public UnwatchedGame {
 public:
  CoreUnwatchedGame(const std::filesystem::path& data_dir, const launch::RunningGame& record,
                    launch::GameEventSink sink)
      : game_(data_dir, record, std::move(sink)) {}

  void open_gate() override { game_.open_gate(); }
  void request_stop() override { game_.stop(); }
  bool report_if_ended() override { return game_.report_if_ended(); }

 private:
  launch::UnwatchedGame game_;
};

class CoreGameServices final : public GameServices {
 public:
  explicit CoreGameServices(launcher::Launcher& launcher) : launcher_(launcher) {}

  ~CoreGameServices() override {
    std::lock_guard lock(links_mutex_);
    for (const auto& weak : links_) {
      if (auto link = weak.lock()) link->cut();
    }
  }
  CoreGameServices(const CoreGameServices&) = delete;
  CoreGameServices& operator=(const CoreGameServices&) = delete;

  Result<std::shared_ptr<TrackedGame>> play_mode(const modes::GameMode& mode, const accounts::Account& account,
                                                 std::uint32_t heap_mb, install::ProgressSink progress,
                                                 GameEventSink events) override {
    auto game = launch::play_mode(launcher_, mode, account, heap_mb, progress, link_sink(std::move(events)));
    if (!game) return fail(std::move(game.error()));
    return std::make_shared<CoreTrackedGame>(std::move(*game));
  }

  Status run_install_guarded(const modes::GameMode& mode, install::ProgressSink progress) override {
    return to_status(pipeline::run_install_guarded(launcher_, mode, progress));
  }

  Status run_repair_guarded(const modes::GameMode& mode, install::ProgressSink progress) override {
    return to_status(pipeline::run_repair_guarded(launcher_, mode, progress));
  }

  std::optional<launch::RunningGame> load_running_game() override {
    return launch::load_running_game(launcher_.data_dir());
  }

  Result<std::shared_ptr<TrackedGame>> reattach_game(const launch::RunningGame& game, GameEventSink events) override {
    auto taken = launch::reattach_game(launcher_.data_dir(), game, link_sink(std::move(events)));
    if (!taken) return fail(std::move(taken.error()));
    if (!*taken) return nullptr;
    return std::make_shared<CoreTrackedGame>(std::move(*taken));
  }

  std::shared_ptr<UnwatchedGame> unwatched_game(const launch::RunningGame& game, GameEventSink events) override {
    return std::make_shared<CoreUnwatchedGame>(launcher_.data_dir(), game, link_sink(std::move(events)));
  }

  std::string crash_summary(const std::vector<std::string>& stderr_lines,
                            std::optional<std::int32_t> exit_code) override {
    return launch::crash_summary(stderr_lines, exit_code);
  }

 private:
  template <class T> static Status to_status(const Result<T>& result) {
    if (!result) return fail(result.error());
    return {};
  }

  // The sink the core's supervision gets: the shell's, behind a link these services can cut.
  launch::GameEventSink link_sink(GameEventSink events) {
    auto link = std::make_shared<SinkLink>(std::move(events));
    {
      std::lock_guard lock(links_mutex_);
      std::erase_if(links_, [](const std::weak_ptr<SinkLink>& weak) { return weak.expired(); });
      links_.push_back(link);
    }
    return [link](const launch::GameEvent& event) { link->deliver(event); };
  }

  launcher::Launcher& launcher_;
  std::mutex links_mutex_;
  std::vector<std::weak_ptr<SinkLink>> links_;
};

}  // namespace

std::unique_ptr<GameServices> core_game_services(launcher::Launcher& launcher) {
  return std::make_unique<CoreGameServices>(launcher);
}

}  // namespace tess::shell
