#include "shell/settings_commands.hpp"

#include <algorithm>
#include <iterator>

#include "instance/record.hpp"
#include "modes/catalog.hpp"
#include "shell/presence_input.hpp"

template <>
struct tess::json::Record<tess::instance::NotInstalled> {
  static constexpr std::string_view name = "variant InstallStatus::NotInstalled";
  static constexpr auto fields = std::tuple{};
};

template <>
struct tess::json::Record<tess::instance::UpdateAvailable> {
  using T = tess::instance::UpdateAvailable;
  static constexpr std::string_view name = "variant InstallStatus::UpdateAvailable";
  static constexpr auto fields = std::tuple{field("installed", &T::installed, Absent::Required)};
};

template <>
struct tess::json::Record<tess::instance::Ready> {
  static constexpr std::string_view name = "variant InstallStatus::Ready";
  static constexpr auto fields = std::tuple{};
};

template <>
struct tess::json::TaggedEnum<tess::instance::InstallStatus> {
  static constexpr std::string_view name = "InstallStatus";
  static constexpr std::string_view tag = "state";
  static constexpr std::array<std::string_view, 3> names{"notInstalled", "updateAvailable", "ready"};
};

namespace tess::shell {

namespace {

// The stored settings after `change` made and saved its new value under the settings lock.
template <class F> Result<config::Settings> save_under_lock(App& app, F change) {
  return app.state.settings.with([&](config::SettingsStore& store) -> Result<config::Settings> {
    if (auto saved = config::save_settings(store, change(store.settings)); !saved) return fail(saved.error());
    return store.settings;
  });
}

}  // namespace

CommandAnswer get_settings(App& app) {
  return json::write_compact(app.state.settings.with([](const config::SettingsStore& s) { return s.settings; }));
}

CommandAnswer set_settings(App& app, config::Settings settings) {
  auto stored = save_under_lock(app, [&](const config::Settings&) { return std::move(settings); });
  if (!stored) return std::unexpected(command_error_from_core(stored.error()));
  desktop::sync_launch_at_login(app.launch_at_login, stored->launch_at_login);
  set_presence_enabled(app.state.presence, stored->discord_presence);
  return json::write_compact(*stored);
}

CommandAnswer set_mode_order(App& app, const std::vector<std::string>& order) {
  const auto modes = modes::catalog_snapshot(app.state.launcher->catalog());
  std::vector<std::string> kept;
  std::copy_if(order.begin(), order.end(), std::back_inserter(kept), [&](const std::string& id) {
    return std::any_of(modes.begin(), modes.end(), [&](const modes::GameMode& m) { return m.id == id; });
  });
  auto stored = save_under_lock(app, [&](config::Settings current) {
    current.mode_order = std::move(kept);
    return current;
  });
  if (!stored) return std::unexpected(command_error_from_core(stored.error()));
  return std::string("null");
}

CommandAnswer get_playtime(App& app, std::string_view mode_id) {
  return page_form(instance::instance_playtime(app.state.launcher->data_dir(), mode_id));
}

CommandAnswer get_install_status(App& app, std::string_view mode_id) {
  const auto mode = find_mode_or_error(*app.state.launcher, mode_id);
  if (!mode) return std::unexpected(mode.error());
  return page_form(instance::install_status(app.state.launcher->data_dir(), mode->id, mode->minecraft));
}

CommandAnswer uninstall(App& app, const std::string& mode_id) {
  auto& slot = app.state.slot;
  if (auto claimed = slot.try_begin_activity(mode_id); !claimed) return std::unexpected(conflict_error(claimed.error()));
  const auto removed = [&]() -> std::expected<void, CommandError> {
    if (const auto mode = find_mode_or_error(*app.state.launcher, mode_id); !mode) return std::unexpected(mode.error());
    const auto lock = app.state.launcher->instance_lock(mode_id);
    std::lock_guard guard(*lock);
    if (auto gone = instance::remove_instance(app.state.launcher->data_dir(), mode_id); !gone) {
      return std::unexpected(command_error_from_core(gone.error()));
    }
    return {};
  }();
  slot.clear_activity();
  if (!removed) return std::unexpected(removed.error());
  return std::string("null");
}

}  // namespace tess::shell
