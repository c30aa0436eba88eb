/*
 * Tests how the presence task turns launcher state into Discord activities and when it connects,
 * sends or hangs up. activity_json and the setters are checked directly. The other tests run
 * run_presence on its own thread through PresenceRun, fed by a PresenceSender and talking to a
 * FakeDiscord on a temporary socket path. The tests wait on what the fake has received, on counted
 * connect attempts, or on settle. Log lines under the presence target are counted through
 * LogCapture.
 */
#include "presence/task.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "json/json.hpp"
#include "support/fake_discord.hpp"
#include "support/log_capture.hpp"
#include "support/patience.hpp"
#include "support/temp_dir.hpp"

namespace tess::presence {
namespace {

using json::Value;
using test::DiscordFrame;
using test::FakeDiscord;

constexpr const char* kAppId = "123456789012345678";
const PresenceLinks kLinks{"https://discord.gg/tessaly", "https://tessaly.invalid/telecharger"};
// The log target the tests filter on when counting or picking presence messages.
constexpr std::string_view kTarget = "tess_core::presence";

// Renders an optional activity as compact JSON, or as none when it is absent, so expected values
// can be plain strings.
std::string compact(const std::optional<Value>& v) { return v ? json::write_compact(*v) : "none"; }

// A game mode with only id, name and server host set; every other field keeps its default.
modes::GameMode mode(std::string id, std::string name, std::string host) {
  modes::GameMode m;
  m.id = std::move(id);
  m.name = std::move(name);
  m.server.host = std::move(host);
  return m;
}

TEST(PresenceActivity, FollowsTheStatusTheSettingAndTheWindow) {
  const PlayingPresence playing{"survie-plus", "Survie+", "survie.tessaly.invalid", 1700000000123};
  const InstallingPresence installing{"survie-plus", "Survie+", "survie.tessaly.invalid"};
  const std::string buttons =
      R"("buttons":[{"label":"Rejoindre le Discord","url":"https://discord.gg/tessaly"},)"
      R"({"label":"Télécharger le launcher","url":"https://tessaly.invalid/telecharger"}])";
  const std::string mode_assets =
      R"("assets":{"large_image":"survie_plus","large_text":"Survie+","small_image":"logo","small_text":"Tessaly Launcher"})";
  struct Case {
    const char* name;
    PresenceInput input;
    std::string expected;
  };
  // The input is status, switched on, window shown. Switched off shows nothing, and so does the
  // launcher with its window hidden. Installing shows even in the tray, and playing adds
  // timestamps.start from the start time.
  const std::vector<Case> cases = {
      {"switched off", {playing, false, true}, "none"},
      {"launcher in the tray", {InLauncher{}, true, false}, "none"},
      {"launcher shown",
       {InLauncher{}, true, true},
       R"({"assets":{"large_image":"logo","large_text":"Tessaly"},)" + buttons +
           R"(,"details":"Dans le launcher","type":0})"},
      {"installing in the tray",
       {installing, true, false},
       "{" + mode_assets + "," + buttons + R"(,"details":"Installe Survie+","state":"Prépare la partie","type":0})"},
      {"playing",
       {playing, true, true},
       "{" + mode_assets + "," + buttons +
           R"(,"details":"Survie+","state":"Sur survie.tessaly.invalid","timestamps":{"start":1700000000123},"type":0})"},
  };
  for (const auto& c : cases) EXPECT_EQ(compact(activity_json(c.input, kLinks)), c.expected) << c.name;

  // A build without a Discord invite offers no button to it.
  const PresenceLinks no_invite{"", "https://tessaly.invalid/telecharger"};
  EXPECT_EQ(compact(activity_json({InLauncher{}, true, true}, no_invite)),
            R"({"assets":{"large_image":"logo","large_text":"Tessaly"},)"
            R"("buttons":[{"label":"Télécharger le launcher","url":"https://tessaly.invalid/telecharger"}],)"
            R"("details":"Dans le launcher","type":0})");

  // Letters are lowered and hyphens become underscores: Mini-Jeux-2 gives mini_jeux_2, just as
  // survie-plus gives the survie_plus asset above.
  EXPECT_EQ(mode_asset_key("Mini-Jeux-2"), "mini_jeux_2");
}

TEST(PresenceInputs, SettersWakeOnlyOnRealChanges) {
  PresenceSender sender(PresenceInput{});
  const auto survie = mode("survie", "Survie", "survie.tessaly.invalid");
  // Each setter reports whether the input changed: the sender starts switched off, so false is no
  // change and true is one.
  EXPECT_FALSE(set_presence_enabled(sender, false));
  EXPECT_TRUE(set_presence_enabled(sender, true));
  EXPECT_TRUE(set_presence_status(sender, presence_from_mode(survie)));
  // The same status set again is no change and must not wake the task.
  EXPECT_FALSE(set_presence_status(sender, presence_from_mode(survie)));
  PlayingPresence later = presence_playing(survie);
  EXPECT_TRUE(set_presence_status(sender, later));
  later.start_ms += 1;  // the same game reported again carries a new start
  EXPECT_TRUE(set_presence_status(sender, later));
}

// The task on its own thread, connecting to one socket path and counting its attempts.
class PresenceRun {
 public:
  // The default one-hour delay keeps timed reconnects out of a test unless it asks for them. The
  // connector wraps connect_discord_pipe and counts every attempt under mutex_, waking
  // wait_attempts.
  explicit PresenceRun(std::filesystem::path pipe, std::chrono::milliseconds delay = std::chrono::hours(1)) {
    PresenceTask task{.application_id = kAppId,
                      .reconnect_delay = delay,
                      .connector =
                          [this, pipe](const platform::WakeFlag* stop) {
                            auto made = connect_discord_pipe({pipe}, stop);
                            std::lock_guard lock(mutex_);
                            ++attempts_;
                            cv_.notify_all();
                            return made;
                          },
                      .links = kLinks};
    // The receiver is subscribed before the thread starts; run_presence returns when stop_ is
    // cancelled or the sender closes.
    thread_ = std::thread([this, receiver = sender.subscribe(), task = std::move(task)]() mutable {
      run_presence(std::move(receiver), std::move(task), stop_);
    });
  }
  ~PresenceRun() {
    // Cancels first, so the join does not wait on a task that is still running.
    stop_.cancel();
    thread_.join();
  }

  int attempts() const {
    std::lock_guard lock(mutex_);
    return attempts_;
  }
  bool wait_attempts(int n) const {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, test::kPatience, [&] { return attempts_ >= n; });
  }
  // Closing the input must end run_presence on its own. The thread is then replaced by an empty
  // one, so the destructor's join still has a thread to join.
  void join_after_close() {
    sender.close();
    thread_.join();
    thread_ = std::thread([] {});
  }

  PresenceSender sender{PresenceInput{}};

 private:
  rt::CancelToken stop_;
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  // Guarded by mutex_; cv_ wakes the waiters each time it grows.
  int attempts_ = 0;
  std::thread thread_;
};

bool activity_count(const FakeDiscord& d, std::size_t n) { return d.activities().size() == n; }

// Nonces of every SET_ACTIVITY the fake received, in order and across all connections.
std::vector<std::string> nonces(const FakeDiscord& d) {
  std::vector<std::string> out;
  for (const auto& request : d.activity_requests()) out.push_back(*request.find("nonce")->if_string());
  return out;
}

// Returns once the task has acted on every input set before the call: the task answers a ping only between
// two passes, so after two answered pings a whole pass has run since.
void settle(FakeDiscord& discord) {
  for (int round = 0; round < 2; ++round) {
    const std::size_t before = discord.received().size();
    discord.send_raw(test::discord_frame_bytes(3, Value::object({{"round", round}})));
    ASSERT_TRUE(discord.wait_until([&](const FakeDiscord& d) {
      const auto frames = d.received();
      // The PONG must be the newest frame and echo this round's payload, so an answer to an
      // earlier ping cannot count.
      return frames.size() > before && frames.back().opcode == 4 &&
             frames.back().payload == Value::object({{"round", round}});
    }));
  }
}

class PresenceTaskRun : public ::testing::Test {
 protected:
  // Counts captured events from the presence target whose message is exactly this one.
  std::size_t messages(std::string_view message) const {
    std::size_t n = 0;
    for (const auto& e : log.events()) n += e.target == kTarget && e.message == message;
    return n;
  }

  test::TempDir dir;
  test::LogCapture log;
  const std::filesystem::path pipe = dir / "discord-ipc-0";
  const modes::GameMode survie = mode("survie-plus", "Survie+", "survie.tessaly.invalid");
};

TEST_F(PresenceTaskRun, HandshakesThenSendsEachNewActivityOnce) {
  FakeDiscord discord(pipe);
  PresenceRun run(pipe);

  // Switched on and shown, with the default launcher status, so the first activity is the
  // in-launcher one.
  set_presence_enabled(run.sender, true);
  set_presence_visible(run.sender, true);
  ASSERT_TRUE(discord.wait_until([](const FakeDiscord& d) { return activity_count(d, 1); }));
  const auto frames = discord.received();
  // At least the handshake and the first SET_ACTIVITY.
  ASSERT_GE(frames.size(), 2u);
  EXPECT_EQ(frames[0].opcode, 0u);
  EXPECT_EQ(json::write_compact(frames[0].payload), R"({"client_id":"123456789012345678","v":1})");
  EXPECT_EQ(discord.activities()[0], *activity_json({InLauncher{}, true, true}, kLinks));
  EXPECT_EQ(messages("connected to Discord for Rich Presence"), 1u);

  PlayingPresence playing = presence_playing(survie);
  set_presence_status(run.sender, playing);
  ASSERT_TRUE(discord.wait_until([](const FakeDiscord& d) { return activity_count(d, 2); }));
  EXPECT_EQ(discord.activities()[1], *activity_json({playing, true, true}, kLinks));

  // Hiding the window while a game runs changes nothing that Discord shows; a new start time does.
  set_presence_visible(run.sender, false);
  playing.start_ms += 5;
  set_presence_status(run.sender, playing);
  ASSERT_TRUE(discord.wait_until([](const FakeDiscord& d) { return activity_count(d, 3); }));
  EXPECT_EQ(*discord.activities()[2].find("timestamps"), Value::object({{"start", playing.start_ms}}));
  // Three activities on one connection, with nonces counting up from 1.
  EXPECT_EQ(nonces(discord), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(discord.connections(), 1);
}

TEST_F(PresenceTaskRun, GameStopInTheTrayOrSwitchingOffClosesThePipe) {
  FakeDiscord discord(pipe);
  PresenceRun run(pipe);

  set_presence_enabled(run.sender, true);
  set_presence_status(run.sender, presence_playing(survie));
  ASSERT_TRUE(discord.wait_until([](const FakeDiscord& d) { return activity_count(d, 1); }));

  // The game stops while the launcher sits in the tray: nothing is left to show.
  set_presence_status(run.sender, InLauncher{});
  // With nothing left to show, the task hangs up and logs that the presence was cleared.
  ASSERT_TRUE(discord.wait_until([](const FakeDiscord& d) { return d.hang_ups() == 1; }));
  EXPECT_EQ(messages("Discord presence cleared"), 1u);

  // Shown again: a new connection whose first request is nonce 1.
  set_presence_visible(run.sender, true);
  ASSERT_TRUE(discord.wait_until([](const FakeDiscord& d) { return activity_count(d, 2); }));
  EXPECT_EQ(discord.connections(), 2);

  set_presence_enabled(run.sender, false);
  ASSERT_TRUE(discord.wait_until([](const FakeDiscord& d) { return d.hang_ups() == 2; }));
  set_presence_enabled(run.sender, true);
  ASSERT_TRUE(discord.wait_until([](const FakeDiscord& d) { return activity_count(d, 3); }));
  EXPECT_EQ(discord.connections(), 3);
  // Switching off hangs up as well, and switching on again opens a third connection; each
  // connection's single request carries nonce 1.
  EXPECT_EQ(nonces(discord), (std::vector<std::string>{"1", "1", "1"}));
}

TEST_F(PresenceTaskRun, ReconnectsAfterDiscordWentAwayAndCameBack) {
  // A 50 ms reconnect delay lets several attempts happen quickly while the fake is gone.
  PresenceRun run(pipe, std::chrono::milliseconds(50));
  {
    FakeDiscord discord(pipe);
    set_presence_enabled(run.sender, true);
    set_presence_visible(run.sender, true);
    ASSERT_TRUE(discord.wait_until([](const FakeDiscord& d) { return activity_count(d, 1); }));
  }
  // Lost at once, then tried again at once and after each delay while Discord is gone.
  ASSERT_TRUE(run.wait_attempts(3));
  // A new fake on the same path: the task must reconnect and send the current activity again from
  // the start.
  FakeDiscord back(pipe);
  ASSERT_TRUE(back.wait_until([](const FakeDiscord& d) { return activity_count(d, 1); }));
  EXPECT_EQ(back.activities()[0], *activity_json({InLauncher{}, true, true}, kLinks));
  EXPECT_GE(messages("Discord connection lost"), 1u);
  EXPECT_GE(messages("Discord not reachable"), 1u);
}

TEST_F(PresenceTaskRun, WithoutDiscordTriesOncePerChangeAndNeverSpins) {
  PresenceRun run(pipe);

  set_presence_visible(run.sender, true);  // still switched off: nothing to show, nothing tried
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(run.attempts(), 0);

  set_presence_enabled(run.sender, true);
  ASSERT_TRUE(run.wait_attempts(1));
  // The single failed connect is not retried while nothing changes, because the delay is an hour.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(run.attempts(), 1);

  set_presence_status(run.sender, presence_from_mode(survie));
  ASSERT_TRUE(run.wait_attempts(2));
  // Switching off after the second failed attempt must not lead to a third.
  set_presence_enabled(run.sender, false);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(run.attempts(), 2);
}

TEST_F(PresenceTaskRun, ARefusedActivityIsNotRetriedButTheNextOneIsSent) {
  FakeDiscord discord(pipe);
  // The fake completes the handshake but refuses every SET_ACTIVITY with code 4000, echoing the
  // request's nonce so that the refusal counts.
  discord.set_responder([](const DiscordFrame& got) -> std::string {
    if (got.opcode == 0) return FakeDiscord::default_answer(got);
    if (got.opcode != 1) return {};
    return test::discord_frame_bytes(
        1, Value::object({{"data", Value::object({{"code", 4000}})}, {"evt", "ERROR"}, {"nonce", *got.payload.find("nonce")}}));
  });
  PresenceRun run(pipe);

  set_presence_enabled(run.sender, true);
  set_presence_status(run.sender, presence_from_mode(survie));
  ASSERT_TRUE(discord.wait_until([](const FakeDiscord& d) { return activity_count(d, 1); }));
  // The window shows: the same installing activity, so no second try.
  set_presence_visible(run.sender, true);
  settle(discord);
  // After settle the task has acted on the visibility change and still sent one request, so the
  // refused activity was not tried again.
  EXPECT_EQ(discord.activities().size(), 1u);
  // A new status gives a different activity, which is sent even though the last one was refused.
  set_presence_status(run.sender, presence_playing(survie));
  ASSERT_TRUE(discord.wait_until([](const FakeDiscord& d) { return activity_count(d, 2); }));
  EXPECT_TRUE(discord.activities()[1].find("timestamps") != nullptr);
  settle(discord);
  // A refusal does not cost the connection.
  EXPECT_EQ(discord.connections(), 1);
  const auto refused = log.events(log::Level::Warn, kTarget);
  // One warning for each of the two refused activities.
  ASSERT_EQ(refused.size(), 2u);
  EXPECT_EQ(refused[0].message, "Discord refused the presence");
  EXPECT_EQ(*refused[0].field("error"), R"(SET_ACTIVITY refused: {"code":4000})");
}

TEST_F(PresenceTaskRun, AnswersPingsAndEndsWhenTheInputCloses) {
  FakeDiscord discord(pipe);
  PresenceRun run(pipe);
  set_presence_enabled(run.sender, true);
  set_presence_visible(run.sender, true);
  ASSERT_TRUE(discord.wait_until([](const FakeDiscord& d) { return activity_count(d, 1); }));

  // While idle, the task must return a PING as a PONG with the same payload.
  discord.send_raw(test::discord_frame_bytes(3, Value::object({{"beat", 42}})));
  ASSERT_TRUE(discord.wait_until([](const FakeDiscord& d) {
    const auto frames = d.received();
    return !frames.empty() && frames.back().opcode == 4;
  }));
  EXPECT_EQ(discord.received().back().payload, Value::object({{"beat", 42}}));

  // Closing the sender must end the task, which hangs up on its way out.
  run.join_after_close();
  ASSERT_TRUE(discord.wait_until([](const FakeDiscord& d) { return d.hang_ups() == 1; }));
}

}  // namespace
}  // namespace tess::presence
