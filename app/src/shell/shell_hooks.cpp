#include "shell/shell_hooks.hpp"

namespace tess::shell {

std::optional<bool> AppShellHooks::close_to_tray() {
  return app_.state.settings.with([](const config::SettingsStore& s) { return s.settings.close_to_tray; });
}

void AppShellHooks::set_presence_visible(bool visible) { shell::set_presence_visible(app_.state.presence, visible); }

// The background passes come with the catalog refresh and the mode updater.
void AppShellHooks::refresh_if_stale() {}

void AppShellHooks::cancel_install() { app_.state.launcher->cancel_install(); }

}  // namespace tess::shell
