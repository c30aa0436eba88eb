#pragma once
// The bodies of the page's three commands that open something outside the main window: the game
// console, an allowed web page of the network in a window of its own, and an allowed link in the
// system browser. Each answers nothing or a command error; they run on the event loop.

#include <expected>
#include <string_view>

#include "desktop/command_error.hpp"
#include "desktop/link_policy.hpp"
#include "desktop/opener.hpp"
#include "desktop/window_system.hpp"

namespace tess::desktop {

// The main window as the configuration makes it: hidden until start-up shows it.
WindowSpec main_window_spec();
WindowSpec console_window_spec();

std::expected<void, CommandError> open_console(WindowSystem& windows);
std::expected<void, CommandError> open_web(WindowSystem& windows, const AllowedHosts& hosts,
                                           std::string_view label, std::string_view url, std::string_view title);
std::expected<void, CommandError> open_external(Opener& opener, const AllowedHosts& hosts, std::string_view url);

}  // namespace tess::desktop
