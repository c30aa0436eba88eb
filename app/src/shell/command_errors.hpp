#pragma once
// The rejection of a launcher command as the shell builds it: from a core failure (its stable code and
// English message, unchanged), or with one of the shell's own codes.

#include <string>

#include "desktop/command_error.hpp"
#include "error/core_error.hpp"
#include "json/json.hpp"
#include "launcher/launcher.hpp"
#include "modes/records.hpp"
#include "shell/game_slot.hpp"

namespace tess::shell {

using desktop::CommandError;

// What a command body answers: its JSON value, or its rejection.
using CommandAnswer = std::expected<std::string, CommandError>;

CommandError command_error(std::string code, std::string message);
CommandError command_error_from_core(const CoreError& error);
// "busy" ("{mode} is installing", whatever the operation) or "already_running" ("{mode} is running"),
// naming the mode that holds the slot.
CommandError conflict_error(const ActivityConflict& conflict);
// A copy of the catalog's mode, or "unknown_mode" "unknown mode {id}".
std::expected<modes::GameMode, CommandError> find_mode_or_error(const launcher::Launcher& launcher,
                                                                std::string_view mode_id);
// The same lookup for the mods and packs commands, refused as "mods" "unknown mode {id}".
std::expected<modes::GameMode, CommandError> find_mode_for_mods(const launcher::Launcher& launcher,
                                                                std::string_view mode_id);

// A core result written as the command's page form, or its failure as the rejection.
template <class T> CommandAnswer page_form(const Result<T>& result) {
  if (!result) return std::unexpected(command_error_from_core(result.error()));
  return json::write_compact(*result);
}

}  // namespace tess::shell

template <>
struct tess::json::Record<tess::desktop::CommandError> {
  using T = tess::desktop::CommandError;
  static constexpr std::string_view name = "CommandError";
  static constexpr auto fields =
      std::tuple{field("code", &T::code, Absent::Required), field("message", &T::message, Absent::Required)};
};
