#include "shell/shell_hooks.hpp"

#include "shell/catalog_tasks.hpp"
#include "shell/updater.hpp"

namespace tess::shell {

std::optional<bool> AppShellHooks::close_to_tray() {
  return app_.state.settings.with([](const config::SettingsStore& s) { return s.settings.close_to_tray; });
}

void AppShellHooks::set_presence_visible(bool visible) { shell::set_presence_visible(app_.state.presence, visible); }

void AppShellHooks::refresh_if_stale() {
  check_updates_if_stale(app_);
  refresh_modes_if_stale(app_);
}

void AppShellHooks::cancel_install() { app_.state.launcher->cancel_install(); }

}  // namespace tess::shell
