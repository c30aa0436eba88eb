#pragma once
// The desktop of the launcher on GTK 3 and WebKitGTK: application windows showing the embedded page on
// the "app" scheme (with the content security policy as a response header) and the bridge to the shell,
// "web-" windows showing remote pages in a web context of their own with no bridge and no application
// scheme, the framework operations that the permission table allows, and events pushed to the pages.
// Build it after gtk_init, on the main thread; `run` then owns that thread until `quit`.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/assets.hpp"
#include "desktop/bridge.hpp"
#include "desktop/link_policy.hpp"
#include "desktop/updater_operations.hpp"
#include "desktop/window_system.hpp"

namespace tess::desktop {

struct DesktopOptions {
  EmbeddedAssets assets;
  std::string content_security_policy;
  AllowedHosts hosts;
  std::filesystem::path data_dir;   // web storage of the application pages
  std::filesystem::path cache_dir;
  std::string page_network;  // the JSON object that application pages find as window.__tess_network
  bool web_sandbox = true;   // the web processes run in WebKit's sandbox (where probe_web_sandbox says it can)
  bool automation = false;                     // test builds: WebKitWebDriver may drive the windows
  std::vector<std::string> extra_web_origins;  // test builds: loopback origins allowed in "web-" windows
};

class GtkDesktop final : public WindowSystem {
 public:
  explicit GtkDesktop(DesktopOptions options);
  ~GtkDesktop() override;
  GtkDesktop(const GtkDesktop&) = delete;
  GtkDesktop& operator=(const GtkDesktop&) = delete;

  // The shell's command dispatcher; without one every command is unknown.
  void set_command_handler(CommandHandler* handler);
  // The handler of the "tess-art" scheme; without one every request gets a 404.
  void set_art_handler(SchemeHandler handler);
  // Asked on every close request of a window; returns whether the window may close.
  void set_close_hook(std::function<bool(std::string_view label)> hook);

  // Runs the page's "updater.check" and "updater.download_and_install"; without it they are unavailable.
  void set_updater(UpdaterOperations* updater);

  // Asked to start the program anew (the page's "process.restart"); without one the operation fails.
  void set_restart_hook(std::function<void()> hook);

  // Runs the event loop until `quit`; returns the exit code given to it.
  int run();

  std::vector<std::string> window_labels() const override;
  bool exists(std::string_view label) const override;
  bool is_visible(std::string_view label) const override;
  void show(std::string_view label) override;
  void hide(std::string_view label) override;
  void unminimize(std::string_view label) override;
  void focus(std::string_view label) override;
  bool page_loaded(std::string_view label) const override;
  void load_page(std::string_view label) override;
  std::expected<void, std::string> open_app_window(const WindowSpec& spec) override;
  std::expected<void, std::string> open_web_window(const WindowSpec& spec) override;
  void emit(std::string_view event, std::string payload_json, std::optional<std::string> target,
            Delivery delivered) override;
  void quit(int exit_code) override;
  void quit_forgetting_web_data(std::chrono::milliseconds delay, int exit_code) override;
  void run_after(std::chrono::milliseconds delay, std::function<void()> work) override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tess::desktop
