#include "presence/input.hpp"

#include <chrono>

namespace tess::presence {

namespace {

template <class Part, class Value> bool replace(PresenceSender& presence, Part PresenceInput::*part, Value value) {
  bool changed = false;
  presence.modify([&](PresenceInput& input) {
    changed = !(input.*part == value);
    if (changed) input.*part = std::move(value);
    return changed;
  });
  return changed;
}

}  // namespace

bool set_presence_status(PresenceSender& presence, PresenceStatus status) {
  return replace(presence, &PresenceInput::status, std::move(status));
}
bool set_presence_enabled(PresenceSender& presence, bool enabled) {
  return replace(presence, &PresenceInput::enabled, enabled);
}
bool set_presence_visible(PresenceSender& presence, bool visible) {
  return replace(presence, &PresenceInput::visible, visible);
}

InstallingPresence presence_from_mode(const modes::GameMode& mode) {
  return InstallingPresence{mode.id, mode.name, mode.server.host};
}

PlayingPresence presence_playing(const modes::GameMode& mode) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  return PlayingPresence{mode.id, mode.name, mode.server.host, ms > 0 ? static_cast<std::uint64_t>(ms) : 0};
}

}  // namespace tess::presence
