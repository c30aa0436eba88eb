#pragma once
// The three facts the Discord presence shows, as the shell writes them: what the player is doing, whether
// presence is allowed (the discordPresence setting) and whether the main window is shown. They live in one
// watched value; the presence task is its only reader, sees the latest value and is woken only when
// something changed.

#include <cstdint>
#include <string>
#include <variant>

#include "modes/records.hpp"
#include "rt/watch.hpp"

namespace tess::presence {

struct InLauncher {
  friend bool operator==(const InLauncher&, const InLauncher&) = default;
};
struct InstallingPresence {
  std::string mode_id;
  std::string mode_name;
  std::string host;
  friend bool operator==(const InstallingPresence&, const InstallingPresence&) = default;
};
struct PlayingPresence {
  std::string mode_id;
  std::string mode_name;
  std::string host;
  std::uint64_t start_ms = 0;  // since 1970
  friend bool operator==(const PlayingPresence&, const PlayingPresence&) = default;
};
using PresenceStatus = std::variant<InLauncher, InstallingPresence, PlayingPresence>;

struct PresenceInput {
  PresenceStatus status;
  bool enabled = false;
  bool visible = false;
  friend bool operator==(const PresenceInput&, const PresenceInput&) = default;
};

using PresenceSender = rt::Watch<PresenceInput>;
using PresenceReceiver = PresenceSender::Receiver;

// Each replaces its part and wakes the reader only when it differs; true when it changed.
bool set_presence_status(PresenceSender& presence, PresenceStatus status);
bool set_presence_enabled(PresenceSender& presence, bool enabled);
bool set_presence_visible(PresenceSender& presence, bool visible);

InstallingPresence presence_from_mode(const modes::GameMode& mode);
// Playing since now.
PlayingPresence presence_playing(const modes::GameMode& mode);

}  // namespace tess::presence
