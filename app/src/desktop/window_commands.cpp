#include "desktop/window_commands.hpp"

#include <string>

namespace tess::desktop {

namespace {

constexpr std::uint32_t kBackground = 0x120A10;

// An existing window is only brought forward: shown, then focused.
bool bring_forward(WindowSystem& windows, const std::string& label) {
  if (!windows.exists(label)) return false;
  windows.show(label);
  windows.focus(label);
  return true;
}

}  // namespace

WindowSpec main_window_spec() {
  return WindowSpec{.label = "main", .page = "/index.html", .title = "Tessaly", .width = 1280, .height = 800,
                    .min_width = 1024, .min_height = 680, .decorated = false, .centred = true,
                    .maximized = false, .visible = false, .load_page = false, .background = kBackground};
}

WindowSpec console_window_spec() {
  return WindowSpec{.label = "console", .page = "/console.html", .title = "Console du jeu", .width = 900,
                    .height = 560, .min_width = 520, .min_height = 320, .decorated = false, .centred = false,
                    .maximized = false, .visible = true, .load_page = true, .background = kBackground};
}

std::expected<void, CommandError> open_console(WindowSystem& windows) {
  if (bring_forward(windows, "console")) return {};
  if (auto made = windows.open_app_window(console_window_spec()); !made) {
    return std::unexpected(CommandError{"window", made.error()});
  }
  return {};
}

std::expected<void, CommandError> open_web(WindowSystem& windows, const AllowedHosts& hosts,
                                           std::string_view label, std::string_view url, std::string_view title) {
  auto checked = check_external_url(hosts, LinkKind::Web, url);
  if (!checked) return std::unexpected(checked.error());
  const std::string window_label = "web-" + std::string(label);
  if (bring_forward(windows, window_label)) return {};
  const WindowSpec spec{.label = window_label, .page = *checked, .title = std::string(title), .width = 1280,
                        .height = 860, .min_width = 900, .min_height = 640, .decorated = true, .centred = true,
                        .maximized = true, .visible = true, .load_page = true, .background = std::nullopt};
  if (auto made = windows.open_web_window(spec); !made) return std::unexpected(CommandError{"window", made.error()});
  return {};
}

std::expected<void, CommandError> open_external(Opener& opener, const AllowedHosts& hosts, std::string_view url) {
  auto checked = check_external_url(hosts, LinkKind::External, url);
  if (!checked) return std::unexpected(checked.error());
  if (auto opened = opener.open_url(*checked); !opened) {
    return std::unexpected(CommandError{"opener", opened.error()});
  }
  return {};
}

}  // namespace tess::desktop
