#pragma once
// Switches that only test builds have (compiled with TESS_TEST_HOOKS): WebKitWebDriver automation
// ("--automation"), a file of loopback endpoints ("--test-endpoints=FILE", lines "key=value"), a take-over
// at start that can watch no game ("--test-unwatched-take-over"), commands that let end-to-end tests reach
// the bridge before the shell's own commands exist, and calls of the page's commands made at start, before
// any page is loaded ("--test-call=NAME ARGS", repeatable: ARGS the JSON argument object, "{}" when left
// out), such as a game played in a start into the tray.
//
// The endpoints file names, for a launcher that talks only to loopback fakes:
//   web_origin=ORIGIN         a page that "web-" windows may show (repeatable)
//   opener=ARG                the program that opens links instead of xdg-open, one argument a line
//   microsoft_login=, xbox_user=, xsts=, minecraft_services=, session_server=, vendor_meta=,
//   vendor_resources=, modrinth=, fabric_meta=, discord=, web_api=, web_root=, store=
//                             the scheme and authority of each service
//   launcher_service=URL      the launcher service's root (catalog, art, client mods, releases)
//   catalog_key=HEX           the Ed25519 key that the catalog is signed with
//   updater_key=BASE64        the minisign public key file that releases are signed with
//   discord_invite=CODE       the invite whose member count the page shows
// A key left out keeps the build's value.

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "desktop/bridge.hpp"
#include "desktop/link_policy.hpp"
#include "desktop/opener.hpp"
#include "desktop/window_system.hpp"
#include "launcher/launcher.hpp"

namespace tess::desktop {

struct TestHooks {
  bool automation = false;
  bool unwatched_take_over = false;
  std::optional<std::filesystem::path> endpoints_file;
  std::vector<std::string> web_origins;  // "web_origin=": loopback pages that "web-" windows may show
  std::vector<std::string> opener;       // "opener=": the program that opens links instead of xdg-open
  std::map<std::string, std::string> services;  // every other key of the endpoints file
  std::vector<CommandCall> start_calls;          // "--test-call=": as the main window's page makes them
};

// Takes the test switches out of `args` and reads the endpoints file they name.
TestHooks take_test_hooks(std::vector<std::string>& args);

// Hands the calls of "--test-call" to `handler`, in their order; each answer goes to the log as "test call
// NAME answered ENVELOPE". On the event loop.
void make_start_calls(const TestHooks& hooks, CommandHandler& handler);

// The services of the endpoints file in place of the build's: the launcher's endpoints, service root and
// catalog key, and the updater's key. An unknown key or a key that does not decode is an error.
std::expected<void, std::string> apply_test_services(const TestHooks& hooks, launcher::LauncherSettings& launcher,
                                                     std::string& updater_key);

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
