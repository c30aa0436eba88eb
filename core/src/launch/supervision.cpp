/*
 * Spawns the game and runs detached threads that turn its output into events and wait for its end
 * or a stop. Every event passes through the shared GameWatch, which on the exit clears
 * running.json and records playtime before forwarding to the shell. Two Wakeup signals tie a
 * TrackedGame to its supervisor: raising stop wakes the wait so the process is killed, and the
 * gate holds the exit report until raised. The supervisor joins both pumps before reporting, so
 * the exit follows every line.
 */
#include "launch/supervision.hpp"

#include <fmt/format.h>

#include <chrono>
#include <system_error>
#include <thread>
#include <vector>

#include "instance/record.hpp"
#include "launch/output_lines.hpp"
#include "launch/running_game.hpp"
#include "log/log.hpp"
#include "platform/os_error.hpp"
#include "platform/system_facts.hpp"

namespace tess::launch {

namespace {

constexpr std::string_view kTarget = "tess_core::launch";

// How long a taken-over game may take to end after it was killed before its exit is reported anyway.
constexpr std::chrono::seconds kAttachedStopGrace{10};

// Starts a thread that nobody joins; false when the system has no thread to give.
template <class F> bool start_detached(F fn) {
  try {
    // The thread takes fn over; a failure to create it throws system_error, which is caught below.
    std::thread(std::move(fn)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

void pump(platform::UniqueFd pipe, std::shared_ptr<GameWatch> watch, bool error_stream) {
  LineReader reader(pipe.get());
  // Ends at end of stream or on a read error. A line cut at 64 KiB arrives as several events.
  while (auto line = reader.next()) {
    std::string text = utf8_lossy(*line);
    if (error_stream) {
      (*watch)(GameEvent{StderrLine{std::move(text)}});
    } else {
      (*watch)(GameEvent{StdoutLine{std::move(text)}});
    }
  }
}

// Holds the exit back until the shell has registered the game, then reports it.
void report_exit(const TrackedGame::Signal& gate, const GameWatch& watch, std::optional<platform::ExitCode> code) {
  // Blocks only this supervisor thread. Coming from watch_child, the pumps have already been
  // joined here.
  gate->wait();
  watch(GameEvent{Exited{code}});
}

// Runs the pumps and waits for the game's end or a stop.
void watch_child(platform::ProcessHandle process, platform::UniqueFd out, platform::UniqueFd err,
                 TrackedGame::Signal stop, TrackedGame::Signal gate, std::shared_ptr<GameWatch> watch) {
  // Declared outside the try, so a first pump that started before the second failed is still
  // joined below.
  std::jthread out_pump, err_pump;
  bool pumped = true;
  try {
    out_pump = std::jthread(pump, std::move(out), watch, false);
    err_pump = std::jthread(pump, std::move(err), watch, true);
  } catch (const std::system_error&) {
    pumped = false;  // an output stream nobody reads would stall the game: it is ended instead
  }
  // Only a Woken wait, meaning stop was raised, kills the process; a normal exit does not. When a
  // pump could not start, the game is killed without waiting.
  if (!pumped || process.wait(stop.get(), std::nullopt) == platform::ProcessHandle::Wait::Woken) process.kill();
  std::optional<platform::ExitCode> code = process.collect_exit();
  // Every line is delivered before the exit.
  out_pump = {};
  // Assigning an empty jthread joins the old one first, so each pump has finished its stream
  // before the exit is reported.
  err_pump = {};
  report_exit(gate, *watch, code);
}

// A game of an earlier launcher run is not our child: its end is seen, its exit code is not.
void watch_attached_process(platform::ProcessHandle process, TrackedGame::Signal stop, TrackedGame::Signal gate,
                            std::shared_ptr<GameWatch> watch) {
  // The wait has no deadline. After a stop, the killed process gets up to kAttachedStopGrace to
  // end, and the exit is reported either way.
  if (process.wait(stop.get(), std::nullopt) == platform::ProcessHandle::Wait::Woken) {
    process.kill();
    process.wait(nullptr, std::chrono::duration_cast<std::chrono::milliseconds>(kAttachedStopGrace));
  }
  report_exit(gate, *watch, std::nullopt);
}

}  // namespace

GameWatch::GameWatch(std::filesystem::path data_dir, std::string mode_id, GameEventSink sink,
                     std::uint64_t started_ms)
    : data_dir_(std::move(data_dir)), mode_id_(std::move(mode_id)), sink_(std::move(sink)), started_ms_(started_ms) {}

void GameWatch::operator()(const GameEvent& event) const {
  // Only the exit triggers the bookkeeping; lines go straight to the sink. The sink is called from
  // the pump and supervisor threads without any lock taken here.
  if (std::holds_alternative<Exited>(event.value)) {
    clear_running_game(data_dir_);
    std::uint64_t now = platform::now_ms();
    // Guards against a clock that went back: with started_ms 1,000 and now 900, the playtime is 0
    // rather than a wrapped unsigned value.
    std::uint64_t played = now > started_ms_ ? now - started_ms_ : 0;
    if (auto added = instance::add_playtime(data_dir_, mode_id_, played); !added) {
      log::warn(kTarget, "could not record playtime", {{"error", core_error_display(added.error())}});
    }
  }
  sink_(event);
}

std::shared_ptr<GameWatch> new_game_watch(std::filesystem::path data_dir, std::string mode_id, GameEventSink sink,
                                          std::uint64_t started_ms) {
  return std::make_shared<GameWatch>(std::move(data_dir), std::move(mode_id), std::move(sink), started_ms);
}

TrackedGame::TrackedGame(std::uint32_t pid, std::shared_ptr<GameWatch> watch, Signal stop, Signal gate)
    : pid_(pid), watch_(std::move(watch)), stop_(std::move(stop)), gate_(std::move(gate)) {}

TrackedGame::~TrackedGame() {
  // A handle dropped unregistered: its game is stopped and its exit let through.
  if (stop_) stop_->raise();
  if (gate_) gate_->raise();
}

void TrackedGame::stop() {
  Signal taken;
  {
    std::lock_guard lock(stop_mutex_);
    // Moved out under the lock and raised outside it, so a second call, or the destructor, finds
    // it null and does nothing.
    taken = std::move(stop_);
  }
  if (taken) taken->raise();
}

void TrackedGame::open_gate() {
  Signal taken;
  {
    std::lock_guard lock(gate_mutex_);
    taken = std::move(gate_);
  }
  // As with stop(), only the first taker raises the gate.
  if (taken) taken->raise();
}

void TrackedGame::leave_running() {
  {
    std::lock_guard lock(stop_mutex_);
    // Dropping both references without raising either leaves the destructor nothing to raise, so
    // the supervisor keeps waiting on the game.
    stop_.reset();
  }
  std::lock_guard lock(gate_mutex_);
  gate_.reset();
}

CoreError spawn_error(const std::filesystem::path& program, int os_code) {
  // A program that is not found, and an error the platform classifies as antivirus interference,
  // both become the Antivirus error naming the program.
  if (platform::is_not_found_error(os_code) ||
      platform::classify_os_error(os_code) == platform::OsErrorClass::Antivirus) {
    return error::Antivirus{program};
  }
  return error::Launch{fmt::format("cannot start {}: {}", program.string(), IoSource::os(os_code).message())};
}

Result<std::unique_ptr<TrackedGame>> spawn_game(const LaunchCommand& command, std::shared_ptr<GameWatch> watch) {
  std::error_code ec;
  // Made before anything that needs undoing, so this failure leaves no process or thread behind.
  std::filesystem::create_directories(command.working_dir, ec);
  if (ec) return fail(io_error(command.working_dir, ec));

  auto stop = std::make_shared<platform::Wakeup>();
  auto gate = std::make_shared<platform::Wakeup>();
  // Both wakeups are checked before the spawn, so running out of descriptors fails before any
  // process exists.
  if (!stop->usable() || !gate->usable()) {
    return fail(error::Launch{fmt::format("cannot start {}: no descriptor left to watch it", command.program.string())});
  }
  auto spawned = platform::spawn_process(platform::ProcessSpec{
      command.program, command.arguments, command.working_dir, command.env_overrides, command.argument_file});
  if (!spawned) return fail(spawn_error(command.program, spawned.error()));
  std::uint32_t pid = spawned->process.pid();
  // The handle and the supervisor thread each hold stop and gate, so each signal lives as long as
  // either side needs it.
  auto game = std::make_unique<TrackedGame>(pid, watch, stop, gate);
  // Shared so this function can still kill and collect the process after the lambda holding the
  // other reference has been consumed by a failed thread start.
  auto process = std::make_shared<platform::ProcessHandle>(std::move(spawned->process));
  if (!start_detached([process, out = std::move(spawned->stdout_pipe), err = std::move(spawned->stderr_pipe), stop,
                       gate, watch]() mutable {
        watch_child(std::move(*process), std::move(out), std::move(err), stop, gate, watch);
      })) {
    // Unwatched, the game would run on unseen.
    process->kill();
    // Ended and collected before the error returns; the dropped handle's destructor then raises
    // stop and gate with no thread listening.
    process->collect_exit();
    return fail(error::Launch{fmt::format("cannot start {}: no thread to watch it", command.program.string())});
  }
  return game;
}

void record_running_game(const std::filesystem::path& data_dir, const TrackedGame& game) {
  // The start time is what later ties the pid to this process; without it no record is written.
  auto start = platform::process_start_time(game.pid());
  if (!start) return;
  // started_ms comes from the watch, the same base the playtime uses, so a later takeover keeps
  // counting from this launch.
  RunningGame record{game.watch()->mode_id(), game.pid(), *start, game.watch()->started_ms()};
  if (auto saved = save_running_game(data_dir, record); !saved) {
    log::warn(kTarget, "the next launcher will not see this game", {{"error", core_error_display(saved.error())}});
  }
}

Result<std::unique_ptr<TrackedGame>> reattach_game(const std::filesystem::path& data_dir, const RunningGame& record,
                                                   GameEventSink sink) {
  // Built before the process is checked; when the game has ended it is discarded without sending
  // any event.
  auto watch = new_game_watch(data_dir, record.mode_id, std::move(sink), record.started_ms);
  // Opened only when the pid still has the recorded start time, so a reused pid is not taken for
  // the game.
  auto process = platform::open_matching_process(record.pid, record.process_start);
  if (!process) {
    // Still running with its recorded start time, yet not opened: no descriptor was left to open it with.
    if (!platform::matching_process_ended(record.pid, record.process_start)) {
      return fail(error::Launch{"no descriptor left to watch the game"});
    }
    clear_running_game(data_dir);
    // A null handle tells the caller there is nothing to take over.
    return nullptr;
  }
  auto stop = std::make_shared<platform::Wakeup>();
  auto gate = std::make_shared<platform::Wakeup>();
  if (!stop->usable() || !gate->usable()) return fail(error::Launch{"no descriptor left to watch the game"});
  if (!start_detached([process = std::move(*process), stop, gate, watch]() mutable {
        watch_attached_process(std::move(process), stop, gate, watch);
      })) {
    return fail(error::Launch{"no thread to watch the game"});
  }
  // Made only after the supervisor started. Raising stop through it kills the taken-over process.
  return std::make_unique<TrackedGame>(record.pid, watch, stop, gate);
}

}  // namespace tess::launch
