#include "shell/pack_commands.hpp"

#include <fmt/format.h>

#include "fs/data_dir.hpp"
#include "modes/catalog.hpp"
#include "options/sources.hpp"
#include "packs/game_format.hpp"
#include "packs/import.hpp"
#include "packs/listing.hpp"
#include "system/known_folders.hpp"

namespace tess::shell {

std::vector<options::OptionsSource> get_options_sources(App& app, const std::string& mode_id) {
  const launcher::Launcher& launcher = *app.state.launcher;
  const std::vector<modes::GameMode> modes = modes::catalog_snapshot(launcher.catalog());
  return options::list_options_sources(system::known_folders(), launcher.data_dir(), modes, mode_id);
}

std::expected<void, CommandError> import_options(App& app, const std::string& mode_id, const std::string& path) {
  const launcher::Launcher& launcher = *app.state.launcher;
  if (auto mode = find_mode_or_error(launcher, mode_id); !mode) return std::unexpected(mode.error());
  if (auto conflict = app.state.slot.activity_conflict()) return std::unexpected(conflict_error(*conflict));
  Result<std::filesystem::path> instance = fs::instance_dir(launcher.data_dir(), mode_id);
  if (!instance) return std::unexpected(command_error_from_core(instance.error()));
  std::error_code ec;
  std::filesystem::create_directories(*instance, ec);
  if (ec) {
    return std::unexpected(
        command_error("io", fmt::format("{}: {}", instance->native(), IoSource::os(ec.value()).message())));
  }
  if (Status copied = options::copy_options_file(system::known_folders(), launcher.data_dir(), *instance, path);
      !copied) {
    return std::unexpected(command_error_from_core(copied.error()));
  }
  return {};
}

std::expected<std::vector<packs::PackSource>, CommandError> packs_sources(App& app, const std::string& mode_id,
                                                                          packs::PackKind kind) {
  const launcher::Launcher& launcher = *app.state.launcher;
  auto mode = find_mode_for_mods(launcher, mode_id);
  if (!mode) return std::unexpected(mode.error());
  std::optional<packs::PackFormat> game_format;
  if (kind == packs::PackKind::Resource && !app.state.slot.activity_conflict()) {
    game_format = packs::game_pack_format(launcher.net(), launcher.data_dir(), launcher.endpoints().mojang,
                                          mode->minecraft);
  }
  const std::vector<modes::GameMode> modes = modes::catalog_snapshot(launcher.catalog());
  return packs::list_pack_sources(kind, system::known_folders(), launcher.data_dir(), modes, mode_id, game_format);
}

std::expected<packs::PackImportResult, CommandError> packs_import(App& app, const std::string& mode_id,
                                                                  packs::PackKind kind,
                                                                  const std::vector<std::string>& paths) {
  const launcher::Launcher& launcher = *app.state.launcher;
  if (auto mode = find_mode_for_mods(launcher, mode_id); !mode) return std::unexpected(mode.error());
  if (auto conflict = app.state.slot.activity_conflict()) return std::unexpected(conflict_error(*conflict));
  Result<packs::PackImportResult> imported =
      packs::import_and_enable_pack(launcher, system::known_folders(), mode_id, kind, paths);
  if (!imported) return std::unexpected(command_error_from_core(imported.error()));
  return std::move(*imported);
}

}  // namespace tess::shell
