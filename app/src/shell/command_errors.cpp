#include "shell/command_errors.hpp"

#include <fmt/format.h>

#include "modes/catalog.hpp"

namespace tess::shell {

CommandError command_error(std::string code, std::string message) {
  return CommandError{std::move(code), std::move(message)};
}

CommandError command_error_from_core(const CoreError& error) {
  return CommandError{error_code(error), core_error_display(error)};
}

CommandError conflict_error(const ActivityConflict& conflict) {
  if (conflict.kind == ActivityConflict::Kind::Running) {
    return CommandError{"already_running", fmt::format("{} is running", conflict.mode_id)};
  }
  return CommandError{"busy", fmt::format("{} is installing", conflict.mode_id)};
}

std::expected<modes::GameMode, CommandError> find_mode_or_error(const launcher::Launcher& launcher,
                                                                std::string_view mode_id) {
  auto mode = modes::find_mode(launcher.catalog(), mode_id);
  if (!mode) return std::unexpected(CommandError{"unknown_mode", fmt::format("unknown mode {}", mode_id)});
  return std::move(*mode);
}

std::expected<modes::GameMode, CommandError> find_mode_for_mods(const launcher::Launcher& launcher,
                                                                std::string_view mode_id) {
  auto mode = modes::find_mode(launcher.catalog(), mode_id);
  if (!mode) return std::unexpected(CommandError{"mods", fmt::format("unknown mode {}", mode_id)});
  return std::move(*mode);
}

}  // namespace tess::shell
