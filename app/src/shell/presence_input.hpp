#pragma once
// The presence input under the shell's names: the shell writes it (settings, window, game states) and the
// core's presence task reads it.

#include "presence/input.hpp"

namespace tess::shell {

using presence::InLauncher;
using presence::InstallingPresence;
using presence::PlayingPresence;
using presence::PresenceInput;
using presence::PresenceSender;
using presence::PresenceStatus;
using presence::presence_from_mode;
using presence::presence_playing;
using presence::set_presence_enabled;
using presence::set_presence_status;
using presence::set_presence_visible;

}  // namespace tess::shell
