/*
 * Implements the fakes and the rig that shell tests drive. FakeDesktop keeps its events, its
 * window labels and the first quit code under one mutex, and wakes its waiters through a condition
 * variable whenever an event or a quit arrives. ScriptedGames hands each operation to the function
 * the test set, or fails with a Launch error when none is set. ShellRig writes a signed cached
 * catalog into the data folder, and then open() builds the state, the game services, the runtime,
 * the App and the Dispatcher in that order. call_async hands a command to the dispatcher, and wait
 * drains the GLib main context until the reply promise is set.
 */
#include "shell_rig.hpp"

#include <glib.h>

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

#include "fs/data_dir.hpp"
#include "fs/write_atomic.hpp"
#include "shell/core_game_services.hpp"
#include "shell/shutdown.hpp"

namespace tess::shell::testing {

// Returns a copy taken under the lock, so a caller can walk it while other threads keep emitting.
std::vector<Emitted> FakeDesktop::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<Emitted> FakeDesktop::events_named(std::string_view event) const {
  std::vector<Emitted> out;
  // Filters a snapshot taken by events(), so the lock is not held while the names are compared.
  for (auto& e : events()) {
    if (e.event == event) out.push_back(e);
  }
  return out;
}

bool FakeDesktop::wait_for(const std::function<bool(const std::vector<Emitted>&)>& ready) const {
  std::unique_lock lock(mutex_);
  // The predicate runs with the mutex held, so `ready` must not call events() or any other locking
  // member, because std::mutex is not recursive. The result is the predicate's value at wake-up or
  // at timeout.
  return cv_.wait_for(lock, test::kPatience, [&] { return ready(events_); });
}

bool FakeDesktop::wait_for_count(std::string_view event, std::size_t count) const {
  return wait_for([&](const std::vector<Emitted>& all) {
    // Counts at least, not exactly: waiting for 2 of an event still succeeds once a third one has
    // arrived.
    return static_cast<std::size_t>(std::count_if(all.begin(), all.end(),
                                                  [&](const Emitted& e) { return e.event == event; })) >= count;
  });
}

std::vector<std::string> FakeDesktop::window_labels() const {
  std::lock_guard lock(mutex_);
  return windows_;
}

bool FakeDesktop::exists(std::string_view label) const {
  std::lock_guard lock(mutex_);
  return std::find(windows_.begin(), windows_.end(), label) != windows_.end();
}

// Any existing window counts as visible, because show and hide change nothing here.
bool FakeDesktop::is_visible(std::string_view label) const { return exists(label); }

std::expected<void, std::string> FakeDesktop::open_app_window(const desktop::WindowSpec& spec) {
  std::lock_guard lock(mutex_);
  // Duplicate labels are appended again; the list starts out holding "main".
  windows_.push_back(spec.label);
  return {};
}

std::expected<void, std::string> FakeDesktop::open_web_window(const desktop::WindowSpec& spec) {
  return open_app_window(spec);
}

void FakeDesktop::emit(std::string_view event, std::string payload_json, std::optional<std::string> target,
                       desktop::Delivery delivered) {
  std::optional<std::string> failure;
  {
    // The failure text is copied under the lock and the callback runs outside it, so a delivery
    // callback that reads the desktop does not deadlock.
    std::lock_guard lock(mutex_);
    failure = delivery_failure_;
  }
  // Told before the event is recorded, so a test that waits for the event finds what its sender did of it.
  if (delivered && failure) delivered(std::unexpected(*failure));
  else if (delivered) delivered({});
  {
    std::lock_guard lock(mutex_);
    events_.push_back(Emitted{std::string(event), std::move(payload_json), std::move(target)});
  }
  // Wakes both wait_for and wait_for_quit after the event is stored.
  cv_.notify_all();
}

void FakeDesktop::fail_deliveries(std::string why) {
  std::lock_guard lock(mutex_);
  // Applies to every later emit; nothing here clears it.
  delivery_failure_ = std::move(why);
}

void FakeDesktop::quit(int exit_code) {
  {
    std::lock_guard lock(mutex_);
    // Only the first code is kept: quit(0) followed by quit(3) leaves 0.
    if (!quit_code_) quit_code_ = exit_code;
  }
  cv_.notify_all();
}

void FakeDesktop::quit_forgetting_web_data(std::chrono::milliseconds delay, int exit_code) {
  {
    std::lock_guard lock(mutex_);
    // A later call overwrites an earlier delay even when the quit code was already set.
    quit_delay_ = delay;
  }
  quit(exit_code);
}

std::optional<std::chrono::milliseconds> FakeDesktop::quit_delay() const {
  std::lock_guard lock(mutex_);
  return quit_delay_;
}

std::optional<int> FakeDesktop::wait_for_quit() const {
  std::unique_lock lock(mutex_);
  // Returns whatever is there at wake-up, which is nullopt after a timeout with no quit.
  cv_.wait_for(lock, test::kPatience, [&] { return quit_code_.has_value(); });
  return quit_code_;
}

std::optional<int> FakeDesktop::quit_code() const {
  std::lock_guard lock(mutex_);
  return quit_code_;
}

std::expected<void, std::string> FakeLaunchAtLogin::enable() {
  // Throws instead of returning an error, and leaves `enabled` and `changes` untouched.
  if (broken) throw std::runtime_error("the start-at-login entry cannot be changed");
  enabled = true;
  ++changes;
  return {};
}

std::expected<void, std::string> FakeLaunchAtLogin::disable() {
  if (broken) throw std::runtime_error("the start-at-login entry cannot be changed");
  enabled = false;
  ++changes;
  return {};
}

Result<std::shared_ptr<TrackedGame>> ScriptedGames::play_mode(const modes::GameMode& mode, const accounts::Account&,
                                                              std::uint32_t heap_mb, install::ProgressSink progress,
                                                              GameEventSink events) {
  // Recorded before the check, so a test can read the heap size even when no play script is set.
  last_heap_mb = heap_mb;
  if (!play) return fail(error::Launch{"no game in this test"});
  return play(mode, std::move(progress), std::move(events));
}

Status ScriptedGames::run_install_guarded(const modes::GameMode& mode, install::ProgressSink progress) {
  if (!install) return fail(error::Launch{"no install in this test"});
  return install(mode, std::move(progress));
}

Status ScriptedGames::run_repair_guarded(const modes::GameMode& mode, install::ProgressSink progress) {
  if (!repair) return fail(error::Launch{"no repair in this test"});
  return repair(mode, std::move(progress));
}

Result<std::shared_ptr<TrackedGame>> ScriptedGames::reattach_game(const launch::RunningGame&, GameEventSink events) {
  // With no reattach script this gives a null game pointer rather than a failure.
  if (!reattach) return nullptr;
  return reattach(std::move(events));
}

bool CountedUnwatchedGame::report_if_ended() {
  // The wrapped game's check finishes before the count rises, so a waiter for n looks sees n
  // completed checks.
  const bool ended = game_->report_if_ended();
  {
    std::lock_guard lock(mutex_);
    ++looks_;
  }
  cv_.notify_all();
  return ended;
}

bool CountedUnwatchedGame::wait_for_looks(int count) const {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, test::kPatience, [&] { return looks_ >= count; });
}

std::shared_ptr<UnwatchedGame> ScriptedGames::unwatched_game(const launch::RunningGame& game, GameEventSink events) {
  // Needs `core`, which open() sets. Each call replaces the previous wrapper kept in `unwatched`.
  unwatched = std::make_shared<CountedUnwatchedGame>(core->unwatched_game(game, std::move(events)));
  return unwatched;
}

std::string ScriptedGames::crash_summary(const std::vector<std::string>& lines, std::optional<std::int32_t> code) {
  // For example, code 3 with lines {"a","b"} gives "code 3|a|b", and no code with no lines gives
  // "no code".
  std::string out = code ? "code " + std::to_string(*code) : "no code";
  for (const auto& l : lines) out += "|" + l;
  return out;
}

namespace {

// The modes written to the seeded cache and served by serve_art.
const char* const kModeIds[] = {"alpha", "beta", "premium", "closed"};

std::string mode_json(const std::string& id) {
  std::string extra;
  // Only alpha, premium and closed get an extra field; beta gets none.
  if (id == "alpha") extra = R"(,"recommendedRamMb":3072)";
  if (id == "premium") extra = R"(,"accounts":["microsoft"])";
  if (id == "closed") extra = R"(,"available":false)";
  // Doubled braces are literal braces for fmt. {0} is the id, repeated in the name, host and icon
  // path, and {1} is the extra text placed before the closing brace.
  return fmt::format(
      R"({{"id":"{0}","name":"Mode {0}","tagline":"Un mode","minecraft":"1.21.1","server":{{"host":"{0}.example","port":25565}},)"
      R"("accent":"#abcdef","art":{{"icon":"art/{0}-icon.png","backdrop":{{"kind":"aurora","base":"#101010","blobs":["#202020"]}},)"
      R"("tint":["#111111","#222222"]}}{1}}})",
      id, extra);
}

}  // namespace

std::string catalog_manifest(std::uint64_t published, const std::vector<std::string>& ids) {
  std::string modes;
  // A comma goes only between entries, so an empty id list gives "modes":[].
  for (const auto& id : ids) modes += (modes.empty() ? "" : ",") + mode_json(id);
  return fmt::format(R"({{"schema":1,"published":{},"modes":[{}]}})", published, modes);
}

void ShellRig::publish(std::uint64_t published, const std::vector<std::string>& ids) {
  const std::string manifest = catalog_manifest(published, ids);
  // Signed by the same signer whose key open() puts into the settings, so the catalog matches that
  // key.
  test::serve_catalog(service, manifest, signer.sign(manifest));
}

void ShellRig::serve_art() {
  for (const char* id : kModeIds) {
    // For example, alpha's icon path answers with the body "png alpha-icon".
    service.serve(fmt::format("/v1/art/{}-icon.png", id), test::Reply::ok(fmt::format("png {}-icon", id)));
  }
}

ShellRig::ShellRig(const std::function<void(launcher::LauncherSettings&)>& adjust, std::string_view data_folder)
    : data_dir(data_folder.empty() ? dir.path() : dir / data_folder), adjust_(adjust) {
  // The cache is written before open(), so the state opens with all four modes already cached.
  seed_catalog_cache();
  open();
}

ShellRig::ShellRig(endpoints::Endpoints endpoints)
    : data_dir(dir.path()),
      adjust_([endpoints = std::move(endpoints)](launcher::LauncherSettings& s) { s.endpoints = endpoints; }),
      core_side_(true) {
  seed_catalog_cache();
  open();
}

void ShellRig::seed_catalog_cache() {
  // Every mode in kModeIds, published as 1.
  const std::string cached = catalog_manifest(1, {std::begin(kModeIds), std::end(kModeIds)});
  const auto cache_file = fs::modes_cache_file(data_dir);
  EXPECT_TRUE(fs::write_atomic(cache_file, cached));
  // The signature sits beside the cache, in a file named after it with ".sig" appended.
  EXPECT_TRUE(fs::write_atomic(cache_file.string() + ".sig", signer.sign(cached)));
}

// Work is stopped before any member is destroyed, so no task outlives what it uses.
ShellRig::~ShellRig() { stop(); }

void ShellRig::stop() {
  if (app) {
    // A missed 30-second deadline shows up as a failed expectation, not as an exception.
    EXPECT_TRUE(stop_work(*app, std::chrono::steady_clock::now() + std::chrono::seconds(30)));
  }
}

void ShellRig::restart() {
  stop();
  // Torn down newest first: the dispatcher holds the app, and the runtime goes before the game
  // services and state its tasks use.
  dispatcher.reset();
  app.reset();
  runtime.reset();
  core_games.reset();
  state.reset();
  open();
}

void ShellRig::open() {
  launcher::LauncherSettings settings;
  // Set before adjust_ runs, so a test's adjust function can override either value.
  settings.service_root = test::service_root(service);
  settings.catalog_key = signer.key();
  if (adjust_) adjust_(settings);
  auto opened = AppState::open(data_dir, PresenceSender(PresenceInput{}), std::move(settings));
  EXPECT_TRUE(opened.has_value());
  state = std::move(*opened);
  // Rebuilt on every open, and `games.core` is pointed at it again so the scripted side's
  // unwatched_game uses the current core.
  core_games = core_game_services(*state->launcher);
  games.core = core_games.get();
  // task_threads is read on each build, so a test may change it before restart().
  runtime = std::make_unique<Runtime>(task_threads);
  // The desktop's own folders of the application, all inside the temporary folder.
  const auto desktop_folders = dir / "desktop";
  // The last three folders share the local root, and logs go in a subfolder of it.
  platform::AppFolders folders{desktop_folders / "data" / platform::kAppIdentifier,
                               desktop_folders / "local" / platform::kAppIdentifier,
                               desktop_folders / "local" / platform::kAppIdentifier,
                               desktop_folders / "local" / platform::kAppIdentifier / "logs"};
  app = std::make_unique<App>(
      App{*state, desktop, *runtime, core_side_ ? *core_games : games, launch_at_login, std::move(folders)});
  dispatcher = std::make_unique<Dispatcher>(*app, opener, desktop::AllowedHosts{});
}

std::string ShellRig::call(const std::string& name, const std::string& args_json) {
  auto envelope = call_async(name, args_json);
  return wait(envelope);
}

std::future<std::string> ShellRig::call_async(const std::string& name, const std::string& args_json,
                                              const std::string& call_id) {
  // Held by a shared_ptr so the reply callback can set the value after this function returns, on
  // whatever thread answers.
  auto promise = std::make_shared<std::promise<std::string>>();
  auto envelope = promise->get_future();
  dispatcher->handle(desktop::CommandCall{name, args_json, "main", "app://localhost", call_id},
                     desktop::Reply(name, [promise](std::string e) { promise->set_value(std::move(e)); }));
  return envelope;
}

void ShellRig::cancel(const std::string& call_id) { dispatcher->cancel("main", call_id); }

std::string ShellRig::wait(std::future<std::string>& envelope) {
  // Answers reach the page on the event loop: this thread plays it while it waits.
  const auto deadline = std::chrono::steady_clock::now() + test::kPatience;
  while (envelope.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready) {
    // FALSE means non-blocking: runs every ready event source, then returns to the 2 ms poll.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    // The deadline is checked only after draining, and the future is left unread when it passes.
    if (std::chrono::steady_clock::now() > deadline) return "(no answer)";
  }
  return envelope.get();
}

bool ShellRig::answered(std::future<std::string>& envelope) {
  // A single drain pass, then a zero-timeout check, so it never blocks.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  return envelope.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

}  // namespace tess::shell::testing
