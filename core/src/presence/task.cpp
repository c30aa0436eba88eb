#include "presence/task.hpp"

#include <atomic>
#include <optional>
#include <random>
#include <thread>

#include "log/log.hpp"

namespace tess::presence {

namespace {

constexpr std::string_view kTarget = "tess_core::presence";

// Logs a failure of an exchange with Discord; one that only ends because the task is stopping is quiet.
void report(log::Level level, const char* message, const IpcError& error) {
  if (error.kind == IpcErrorKind::Stopped) return;
  log::emit(log::Event{level, std::string(kTarget), message, {{"error", error.text}}, {}});
}

std::optional<DiscordIpc> connect_and_greet(const PresenceTask& task, const platform::WakeFlag& stop_flag) {
  auto made = task.connector(&stop_flag);
  if (!made) {
    report(log::Level::Debug, "Discord not reachable", made.error());
    return std::nullopt;
  }
  if (auto shook = discord_handshake(*made, task.application_id); !shook) {
    report(log::Level::Warn, "Discord handshake failed", shook.error());
    return std::nullopt;
  }
  log::info(kTarget, "connected to Discord for Rich Presence");
  return std::move(*made);
}

}  // namespace

PresenceTask build_presence_task(platform::EnvLookup env) {
  return PresenceTask{.application_id = TESS_DISCORD_APP_ID,
                      .reconnect_delay = kReconnectDelay,
                      .connector = discord_ipc_connector(std::move(env)),
                      .links = build_presence_links()};
}

void run_presence(PresenceReceiver input, PresenceTask task, const rt::CancelToken& stop) {
  if (task.application_id.empty()) {
    log::info(kTarget, "no Discord application id in this build: Rich Presence stays off");
    return;
  }
  const platform::WakeFlag stop_flag;   // ends any exchange with Discord under way
  const platform::WakeFlag input_flag;  // the input changed, its sender closed, or the task stops
  std::atomic<bool> closed = false;
  const auto on_stop = stop.on_cancel([&] {
    stop_flag.raise();
    input_flag.raise();
  });
  // The input wakes its readers through a condition variable and the pipe through the system's poll; this
  // thread turns each change of the input into the flag that the pipe wait watches too.
  std::jthread forwarder([&input, &stop, &input_flag, &closed] {
    for (;;) {
      const rt::WatchWait seen = input.changed(stop);
      if (seen == rt::WatchWait::Closed) closed = true;
      input_flag.raise();
      if (seen != rt::WatchWait::Changed) return;
    }
  });

  std::optional<DiscordIpc> connection;
  std::optional<json::Value> last_sent;
  const auto drop = [&](const IpcError& error) {
    report(log::Level::Debug, "Discord connection lost", error);
    connection.reset();
    last_sent.reset();
  };
  std::minstd_rand chance(std::random_device{}());

  while (!stop.is_cancelled() && !closed) {
    const std::optional<json::Value> wanted = activity_json(input.get(), task.links);
    if (!wanted) {
      // Closing the pipe is what clears the presence: Discord drops a client's activity with it.
      if (connection) {
        log::debug(kTarget, "Discord presence cleared");
        connection.reset();
      }
      last_sent.reset();
    } else {
      if (!connection) connection = connect_and_greet(task, stop_flag);
      if (connection && last_sent != wanted) {
        auto sent = set_discord_activity(*connection, *wanted);
        if (sent) {
          last_sent = wanted;
        } else if (sent.error().kind == IpcErrorKind::Refused) {
          // Not tried again until the activity changes.
          report(log::Level::Warn, "Discord refused the presence", sent.error());
          last_sent = wanted;
        } else {
          drop(sent.error());
        }
      }
    }

    // Wait for a change of the input, a frame from Discord (only while connected) or, while something is
    // to be shown and Discord could not be reached, the reconnect delay.
    const auto now = std::chrono::steady_clock::now();
    const auto deadline = wanted && !connection ? now + task.reconnect_delay : platform::PipeDeadline::max();
    bool changed = false;
    bool frame = false;
    if (!connection) {
      changed = input_flag.wait(deadline);
    } else if (ipc_frame_buffered(*connection)) {
      frame = true;
      changed = input_flag.wait(now);
    } else {
      const platform::PipeReady ready = connection->pipe.wait(&input_flag, deadline);
      changed = ready.woken;
      frame = ready.readable;
    }
    // Both at once: either may go first, so neither can starve the other.
    if (changed && frame) (chance() % 2 == 0 ? changed : frame) = false;
    if (changed) {
      input_flag.lower();
    } else if (frame) {
      auto got = read_arrived_frame(*connection);
      if (got && *got && (*got)->opcode == static_cast<std::uint32_t>(IpcOpcode::Ping)) {
        if (auto pong = send_pong(*connection, (*got)->payload); !pong) got = std::unexpected(pong.error());
      }
      if (!got) drop(got.error());
    }
  }
}

}  // namespace tess::presence
