#pragma once
// When the main window's page loads. A launcher started into the tray loads no page, and so starts no web
// process, until the page is needed: when the window is first shown, or when the launcher's own look for a
// release finds one to offer (the page is then loaded hidden and runs its update toast, countdown and
// install as when shown). That look runs on the page's own schedule (at once, then every 15 minutes) while
// no page is loaded; once the page is loaded, its own checks take over. A loaded page stays for as long as
// its window: the tray only hides it. Runs on the event loop.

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

inline constexpr std::chrono::milliseconds kReleaseLookPeriod = std::chrono::minutes(15);  // the page's own

class MainPage {
 public:
  MainPage(WindowSystem& windows, ReleaseLookup& releases);

  // No page is loaded and none is needed yet (a start into the tray): look for a release now and on the
  // schedule.
  void look_for_releases();
  // The main window is about to show: its page is loaded if it is not.
  void showing();

 private:
  void load_hidden(const std::string& version);
  void look(std::uint64_t round);
  void looked(std::uint64_t round, const std::optional<std::string>& version);

  WindowSystem& windows_;
  ReleaseLookup& releases_;
  // Names the current run of looks; a timer or answer of an earlier run does nothing.
  std::uint64_t look_round_ = 0;
};

}  // namespace tess::desktop
