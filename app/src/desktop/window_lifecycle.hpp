#pragma once
// The launcher's life in the tray: closing the main window hides every window (when a tray exists and the
// player keeps close-to-tray on) and remembers which were visible; `show_main_window` brings them back
// (tray menu, second start, start-up), with the main page loaded first when it is not; `quit` ends the
// program with exit code 0. Runs on the event loop.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/main_page.hpp"
#include "desktop/window_system.hpp"

namespace tess::desktop {

// What the shell supplies once its application state exists (start-up registers it).
class ShellHooks {
 public:
  virtual ~ShellHooks() = default;
  // The closeToTray setting; none when it cannot be read (a poisoned lock), which quits.
  virtual std::optional<bool> close_to_tray() = 0;
  virtual void set_presence_visible(bool visible) = 0;
  // Starts the background passes (mode updates, catalog) whose last run is stale; never waits.
  virtual void refresh_if_stale() = 0;
  // Stops a running installation at its next wait.
  virtual void cancel_install() = 0;
};

class WindowLifecycle {
 public:
  WindowLifecycle(WindowSystem& windows, std::function<bool()> tray_present);

  void set_shell(ShellHooks* shell) { shell_ = shell; }
  // When the main window's page is loaded; without it, the page is the window's own affair.
  void set_page(MainPage* page) { page_ = page; }

  // A close request of a window (window manager or page). True when the window may close as usual;
  // false when the request was taken over (hidden to the tray, or the program quits).
  bool on_close_request(std::string_view label);
  // Idempotent.
  void show_main_window();
  void quit();

 private:
  WindowSystem& windows_;
  std::function<bool()> tray_present_;
  ShellHooks* shell_ = nullptr;
  MainPage* page_ = nullptr;
  std::vector<std::string> hidden_;  // labels of the windows that were visible when hidden to the tray
};

// True when an argument (after the program path) is exactly "--minimized": the start goes into the tray
// if there is one. False: the start shows the main window whatever else it finds.
bool asks_to_start_minimized(std::span<const std::string> args);

// True only with a tray and the "--minimized" argument.
bool started_minimized(bool tray_present, std::span<const std::string> args);

}  // namespace tess::desktop
