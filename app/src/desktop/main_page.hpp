#pragma once
// When the main window's page lives. A launcher started into the tray loads no page, and so starts no web
// process, until the page is needed: when the window is first shown, or when the launcher's own look for a
// release finds one to offer (the page is then loaded hidden and runs its update toast, countdown and
// install as when shown). That look runs on the page's own schedule (at once, then every 15 minutes) while
// no page is loaded; once the page is loaded, its own checks take over. A page left hidden in the tray is
// released (its web process ended) once it has stayed hidden a while with nothing in it under way, and the
// looks for a release start again; showing the window loads it anew. Runs on the event loop.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "desktop/window_system.hpp"

namespace tess::desktop {

// The launcher's updater as the tray sees it: whether a newer release is offered, by the same check the
// page runs. `done` may be called on any thread, with the offered version or none (no newer release, or
// the check failed).
class ReleaseLookup {
 public:
  virtual ~ReleaseLookup() = default;
  virtual void look_for_release(std::function<void(std::optional<std::string> version)> done) = 0;
};

struct MainPageTiming {
  std::chrono::milliseconds look_period = std::chrono::minutes(15);  // the page's own update check period
  // How long the page stays loaded in the tray before it is asked whether it may go, and again after each
  // answer that something in it is under way.
  std::chrono::milliseconds release_after = std::chrono::minutes(2);
};

class MainPage {
 public:
  MainPage(WindowSystem& windows, ReleaseLookup& releases, MainPageTiming timing = {});

  // No page is loaded and none is needed yet (a start into the tray): look for a release now and on the
  // schedule.
  void look_for_releases();
  // The main window is about to show: its page is loaded if it is not.
  void showing();
  // Every window went to the tray.
  void hidden();

 private:
  void load_hidden(const std::string& version);
  void arm_release();
  void look(std::uint64_t round);
  void looked(std::uint64_t round, const std::optional<std::string>& version);
  void try_release(std::uint64_t hiding);

  WindowSystem& windows_;
  ReleaseLookup& releases_;
  MainPageTiming timing_;
  // Each counter names the current run of its timers; a timer or answer of an earlier run does nothing.
  std::uint64_t look_round_ = 0;  // looks for a release, while no page is loaded
  std::uint64_t hiding_ = 0;      // the page's stay in the tray
};

}  // namespace tess::desktop
