#include "desktop/window_lifecycle.hpp"

#include <algorithm>
#include <utility>

namespace tess::desktop {

namespace {

constexpr std::string_view kVisibilityEvent = "tess://visibility";

}  // namespace

WindowLifecycle::WindowLifecycle(WindowSystem& windows, std::function<bool()> tray_present)
    : windows_(windows), tray_present_(std::move(tray_present)) {}

bool WindowLifecycle::on_close_request(std::string_view label) {
  if (label != "main") return true;
  const bool keep_in_tray = tray_present_() && shell_ != nullptr && shell_->close_to_tray().value_or(false);
  if (!keep_in_tray) {
    quit();
    return false;
  }
  std::vector<std::string> visible;
  for (const std::string& l : windows_.window_labels()) {
    if (windows_.is_visible(l)) visible.push_back(l);
    windows_.hide(l);
  }
  hidden_ = std::move(visible);
  shell_->set_presence_visible(false);
  windows_.emit(kVisibilityEvent, R"({"visible":false})");
  return false;
}

void WindowLifecycle::show_main_window() {
  if (!windows_.exists("main")) return;
  if (page_ != nullptr) page_->showing();
  const std::vector<std::string> remembered = std::exchange(hidden_, {});
  for (const std::string& l : remembered) {
    if (l != "main" && windows_.exists(l)) windows_.show(l);
  }
  windows_.unminimize("main");
  windows_.show("main");
  windows_.focus("main");
  if (shell_ != nullptr) shell_->set_presence_visible(true);
  windows_.emit(kVisibilityEvent, R"({"visible":true})");
  if (shell_ != nullptr) shell_->refresh_if_stale();
}

void WindowLifecycle::quit() {
  if (shell_ != nullptr) shell_->cancel_install();
  windows_.quit(0);
}

bool asks_to_start_minimized(std::span<const std::string> args) {
  return std::find(args.begin(), args.end(), "--minimized") != args.end();
}

bool started_minimized(bool tray_present, std::span<const std::string> args) {
  return tray_present && asks_to_start_minimized(args);
}

}  // namespace tess::desktop
