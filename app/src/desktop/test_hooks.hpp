#pragma once
// Switches that only test builds have (compiled with TESS_TEST_HOOKS): WebKitWebDriver automation
// ("--automation"), a file of loopback endpoints ("--test-endpoints=FILE", lines "key=value"), and
// commands that let end-to-end tests reach the bridge before the shell's own commands exist.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "desktop/bridge.hpp"
#include "desktop/link_policy.hpp"
#include "desktop/opener.hpp"
#include "desktop/window_system.hpp"

namespace tess::desktop {

struct TestHooks {
  bool automation = false;
  std::optional<std::filesystem::path> endpoints_file;
  std::vector<std::string> web_origins;  // "web_origin=": loopback pages that "web-" windows may show
  std::vector<std::string> opener;       // "opener=": the program that opens links instead of xdg-open
};

// Takes the test switches out of `args` and reads the endpoints file they name.
TestHooks take_test_hooks(std::vector<std::string>& args);

// Serves every "tess-art" request with one transparent 1 x 1 PNG, until the catalog's handler exists.
void serve_test_art(std::string uri, SchemeReply reply);

// test_echo (answers {"args", "window", "origin"}), test_fail (rejects with {code, message} of its
// arguments), test_emit {event, payload, target?}, test_open_web {label, url, title} (a "web-" window
// without the allow-list check of open_web), and the window commands open_console, open_web and
// open_external.
class TestCommands final : public CommandHandler {
 public:
  TestCommands(WindowSystem& windows, AllowedHosts hosts, Opener& opener)
      : windows_(windows), hosts_(std::move(hosts)), opener_(opener) {}
  void handle(CommandCall call, Reply reply) override;

 private:
  WindowSystem& windows_;
  AllowedHosts hosts_;
  Opener& opener_;
};

}  // namespace tess::desktop
