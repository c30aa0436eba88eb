#include "desktop/main_page.hpp"

#include <utility>

#include "log/log.hpp"

namespace tess::desktop {

namespace {

constexpr std::string_view kMain = "main";
constexpr std::string_view kTarget = "tess_launcher_lib::desktop";

}  // namespace

MainPage::MainPage(WindowSystem& windows, ReleaseLookup& releases) : windows_(windows), releases_(releases) {}

void MainPage::look_for_releases() {
  if (windows_.page_loaded(kMain)) return;
  look(++look_round_);
}

void MainPage::showing() {
  ++look_round_;
  windows_.load_page(kMain);
}

void MainPage::load_hidden(const std::string& version) {
  log::info(kTarget, log::formatted("release {} is offered; the page is loaded in the tray", version));
  ++look_round_;
  windows_.load_page(kMain);
}

void MainPage::look(std::uint64_t round) {
  if (round != look_round_ || windows_.page_loaded(kMain)) return;
  // The answer comes on the updater's thread; only the window system is touched there, since it outlives
  // the updater, whose last check may end while the program closes.
  releases_.look_for_release([this, &windows = windows_, round](std::optional<std::string> version) {
    windows.run_after(std::chrono::milliseconds(0), [this, round, version = std::move(version)]() {
      looked(round, version);
    });
  });
}

void MainPage::looked(std::uint64_t round, const std::optional<std::string>& version) {
  if (round != look_round_ || windows_.page_loaded(kMain)) return;
  if (version) return load_hidden(*version);
  windows_.run_after(kReleaseLookPeriod, [this, round]() { look(round); });
}

}  // namespace tess::desktop
