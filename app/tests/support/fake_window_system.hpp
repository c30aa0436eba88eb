#pragma once
// A window system that only records: the windows by label with their visibility and whether their page is
// loaded, every call made on them, the events emitted, and the work asked to run later, which the test runs
// when it wants (`run_timers`). Shell tests run the window logic against it instead of GTK.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/patience.hpp"

#include "desktop/window_system.hpp"

namespace tess::desktop::testing {

struct FakeWindow {
  WindowSpec spec;
  bool app = true;
  bool visible = true;
  bool page_loaded = true;
};

struct Timer {
  std::chrono::milliseconds delay;
  std::function<void()> work;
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
    windows.push_back(FakeWindow{std::move(spec), true, visible, true});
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

  bool page_loaded(std::string_view label) const override {
    for (const auto& w : windows) {
      if (w.spec.label == label) return w.page_loaded;
    }
    return false;
  }
  void load_page(std::string_view label) override {
    if (FakeWindow* w = find(label); w != nullptr && !w->page_loaded) {
      w->page_loaded = true;
      calls.push_back("load " + std::string(label));
    }
  }

  // Any thread may ask; the work waits for the test.
  void run_after(std::chrono::milliseconds delay, std::function<void()> work) override {
    {
      std::lock_guard lock(timers_mutex_);
      timers_.push_back(Timer{delay, std::move(work)});
    }
    timers_cv_.notify_all();
  }
  // The delays of the work waiting, in the order it was asked for.
  std::vector<std::chrono::milliseconds> timer_delays() const {
    std::lock_guard lock(timers_mutex_);
    std::vector<std::chrono::milliseconds> out;
    for (const Timer& t : timers_) out.push_back(t.delay);
    return out;
  }
  // Waits (at most `test::kPatience`) until some work waits.
  bool wait_for_timer() const {
    std::unique_lock lock(timers_mutex_);
    return timers_cv_.wait_for(lock, test::kPatience, [&] { return !timers_.empty(); });
  }
  // Runs the work waiting now, as the event loop would once each delay had passed (work it asks for
  // waits for the next call).
  void run_timers() {
    std::vector<Timer> due;
    {
      std::lock_guard lock(timers_mutex_);
      due = std::exchange(timers_, {});
    }
    for (Timer& t : due) t.work();
  }

  std::expected<void, std::string> open_app_window(const WindowSpec& spec) override { return open(spec, true); }
  std::expected<void, std::string> open_web_window(const WindowSpec& spec) override { return open(spec, false); }

  void emit(std::string_view event, std::string payload_json, std::optional<std::string> target,
            Delivery delivered) override {
    events.push_back(EmittedEvent{std::string(event), std::move(payload_json), std::move(target)});
    if (delivered) delivered({});
  }
  void quit(int exit_code) override { quit_code = exit_code; }
  void quit_forgetting_web_data(std::chrono::milliseconds, int exit_code) override { quit_code = exit_code; }

 private:
  void record(const char* what, std::string_view label, std::optional<bool> visible) {
    calls.push_back(std::string(what) + " " + std::string(label));
    if (FakeWindow* w = find(label); w != nullptr && visible) w->visible = *visible;
  }
  mutable std::mutex timers_mutex_;
  mutable std::condition_variable timers_cv_;
  std::vector<Timer> timers_;

  std::expected<void, std::string> open(const WindowSpec& spec, bool app) {
    if (refuse_windows) return std::unexpected(*refuse_windows);
    if (exists(spec.label)) return std::unexpected("a window labelled " + spec.label + " already exists");
    windows.push_back(FakeWindow{spec, app, spec.visible, spec.load_page});
    calls.push_back("open " + spec.label);
    return {};
  }
};

}  // namespace tess::desktop::testing
