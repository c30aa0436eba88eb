#pragma once
// The windows of the application as the shell sees them: named by label ("main", "console", "web-..."),
// shown, hidden and focused by label, the pages they show loaded, and the target of the events pushed to
// the page. The GTK desktop implements it; tests use a recording fake. Every call runs on the
// event-loop thread, except `emit`, `quit`, `quit_forgetting_web_data` and `run_after`, which any thread may
// call.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tess::desktop {

// How a window is made. `page` is a path of the embedded page for application windows, a full URL for
// remote pages ("web-" windows).
struct WindowSpec {
  std::string label;
  std::string page;
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool decorated = true;
  bool centred = false;
  bool maximized = false;
  bool visible = true;                     // shown as soon as it is made
  bool load_page = true;                   // false: the page waits for the first `load_page`
  std::optional<std::uint32_t> background;  // 0xRRGGBB for the window and its web view
};

// What became of an event: every page it was for took it (there may be none: a window that does not exist
// takes nothing), or the text of the first failure (a window it names that shows no loaded page of the
// launcher, a page that could not run it).
using Delivery = std::function<void(std::expected<void, std::string> outcome)>;

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;

  // Labels of the existing windows, in the order they were made.
  virtual std::vector<std::string> window_labels() const = 0;
  virtual bool exists(std::string_view label) const = 0;
  virtual bool is_visible(std::string_view label) const = 0;
  // Unknown labels are ignored.
  virtual void show(std::string_view label) = 0;
  virtual void hide(std::string_view label) = 0;
  virtual void unminimize(std::string_view label) = 0;
  virtual void focus(std::string_view label) = 0;

  // An application window showing a page of the embedded front end, with the bridge.
  virtual std::expected<void, std::string> open_app_window(const WindowSpec& spec) = 0;
  // A window showing a remote page: its own web context, no bridge, no application schemes, and its
  // navigation kept to the web allow list.
  virtual std::expected<void, std::string> open_web_window(const WindowSpec& spec) = 0;

  // Whether the window's page is loaded (or loading). A page not loaded yet gets no events: it reads the
  // state it shows when it loads, and is told then what the shell holds for it.
  virtual bool page_loaded(std::string_view label) const = 0;
  // Loads the window's page when it is not loaded; nothing otherwise. A loaded page stays for as long as its
  // window.
  virtual void load_page(std::string_view label) = 0;

  // Pushes an event with a JSON payload to one window, or to every application window. `delivered`, when
  // given, is told on the event loop what became of it once every page has answered.
  virtual void emit(std::string_view event, std::string payload_json, std::optional<std::string> target = std::nullopt,
                    Delivery delivered = {}) = 0;
  // Ends the event loop; the program then exits with `exit_code`.
  virtual void quit(int exit_code) = 0;
  // The same once `delay` has passed, after closing every window and having the web engine forget all it
  // keeps for the pages (storage, cookies, caches) and removing its folders: nothing of the pages is
  // written again once the program has ended. The engine's answer is waited for a few seconds at most.
  virtual void quit_forgetting_web_data(std::chrono::milliseconds delay, int exit_code) = 0;
  // Runs `work` on the event loop once `delay` has passed.
  virtual void run_after(std::chrono::milliseconds delay, std::function<void()> work) = 0;
};

}  // namespace tess::desktop
