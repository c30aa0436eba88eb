#pragma once
// What the window lifecycle asks of the application state: the close-to-tray setting, the presence's
// visible flag, the stale checks of the background passes on the main window's re-show, and the
// cancellation of a running installation when the player quits.

#include <optional>

#include "desktop/window_lifecycle.hpp"
#include "shell/app.hpp"

namespace tess::shell {

class AppShellHooks final : public desktop::ShellHooks {
 public:
  explicit AppShellHooks(App& app) : app_(app) {}

  std::optional<bool> close_to_tray() override;
  void set_presence_visible(bool visible) override;
  void refresh_if_stale() override;
  void cancel_install() override;

 private:
  App& app_;
};

}  // namespace tess::shell
