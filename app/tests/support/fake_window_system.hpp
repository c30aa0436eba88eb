#pragma once
// A window system that only records: the windows by label with their visibility, every call made on
// them, and the events emitted. Shell tests run the window logic against it instead of GTK.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "desktop/window_system.hpp"

namespace tess::desktop::testing {

struct FakeWindow {
  WindowSpec spec;
  bool app = true;
  bool visible = true;
};

struct EmittedEvent {
  std::string event;
  std::string payload;
  std::optional<std::string> target;
  friend bool operator==(const EmittedEvent&, const EmittedEvent&) = default;
};

class FakeWindowSystem final : public WindowSystem {
 public:
  std::vector<FakeWindow> windows;
  std::vector<std::string> calls;  // "show main", "hide console", "focus main", "unminimize main"
  std::vector<EmittedEvent> events;
  std::optional<int> quit_code;
  std::optional<std::string> refuse_windows;  // when set, window creation fails with this text

  void add(const std::string& label, bool visible) {
    WindowSpec spec;
    spec.label = label;
    windows.push_back(FakeWindow{std::move(spec), true, visible});
  }
  FakeWindow* find(std::string_view label) {
    auto it = std::find_if(windows.begin(), windows.end(), [&](const FakeWindow& w) { return w.spec.label == label; });
    return it == windows.end() ? nullptr : &*it;
  }

  std::vector<std::string> window_labels() const override {
    std::vector<std::string> out;
    for (const auto& w : windows) out.push_back(w.spec.label);
    return out;
  }
  bool exists(std::string_view label) const override {
    return std::any_of(windows.begin(), windows.end(), [&](const FakeWindow& w) { return w.spec.label == label; });
  }
  bool is_visible(std::string_view label) const override {
    for (const auto& w : windows) {
      if (w.spec.label == label) return w.visible;
    }
    return false;
  }
  void show(std::string_view label) override { record("show", label, true); }
  void hide(std::string_view label) override { record("hide", label, false); }
  void unminimize(std::string_view label) override { record("unminimize", label, std::nullopt); }
  void focus(std::string_view label) override { record("focus", label, std::nullopt); }

  std::expected<void, std::string> open_app_window(const WindowSpec& spec) override { return open(spec, true); }
  std::expected<void, std::string> open_web_window(const WindowSpec& spec) override { return open(spec, false); }

  void emit(std::string_view event, std::string payload_json, std::optional<std::string> target) override {
    events.push_back(EmittedEvent{std::string(event), std::move(payload_json), std::move(target)});
  }
  void quit(int exit_code) override { quit_code = exit_code; }
  void quit_after(std::chrono::milliseconds, int exit_code) override { quit_code = exit_code; }

 private:
  void record(const char* what, std::string_view label, std::optional<bool> visible) {
    calls.push_back(std::string(what) + " " + std::string(label));
    if (FakeWindow* w = find(label); w != nullptr && visible) w->visible = *visible;
  }
  std::expected<void, std::string> open(const WindowSpec& spec, bool app) {
    if (refuse_windows) return std::unexpected(*refuse_windows);
    if (exists(spec.label)) return std::unexpected("a window labelled " + spec.label + " already exists");
    windows.push_back(FakeWindow{spec, app, spec.visible});
    calls.push_back("open " + spec.label);
    return {};
  }
};

}  // namespace tess::desktop::testing
