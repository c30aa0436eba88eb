#pragma once
// The Rich Presence task: the one reader of the presence input and the one owner of the connection to the
// Discord client. It connects when there is something to show, sends the activity when it changes, and
// closes the pipe (which clears the presence) when there is nothing to show. Discord being absent, slow or
// refusing only reaches the log; while something is to be shown it tries again on every change of the
// input and after each reconnect delay, and never waits in a loop otherwise.

#include <chrono>
#include <string>

#include "platform/folders.hpp"
#include "presence/activity.hpp"
#include "presence/input.hpp"
#include "presence/ipc.hpp"
#include "rt/cancel.hpp"

namespace tess::presence {

inline constexpr std::chrono::milliseconds kReconnectDelay{20000};

struct PresenceTask {
  std::string application_id;  // the launcher's application at Discord; empty: presence is never shown
  std::chrono::milliseconds reconnect_delay = kReconnectDelay;
  IpcConnector connector;
  PresenceLinks links;
};

// The task as this build was made: its application id and links, and Discord's pipes in this environment.
PresenceTask build_presence_task(platform::EnvLookup env);

// Runs until the sender is closed or `stop` is cancelled; the connection is closed on the way out.
void run_presence(PresenceReceiver input, PresenceTask task, const rt::CancelToken& stop);

}  // namespace tess::presence
