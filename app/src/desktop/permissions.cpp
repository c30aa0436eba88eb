/*
 * Holds the fixed allow-list of framework operation names and answers permission queries against
 * it. A call passes only when it comes from a page of the application's own origin, in a window
 * labelled "main" or "console", and names an operation listed in the table.
 */
#include "desktop/permissions.hpp"

#include <algorithm>
#include <array>

namespace tess::desktop {

namespace {

// The grouping is only for reading: lookups scan the whole table, so order has no effect on the
// answer.
constexpr std::array<std::string_view, 106> kAllowed{
    // application
    "app.name", "app.version", "app.identifier", "app.bundle_type", "app.framework_version",
    "app.supports_multiple_windows", "app.register_listener", "app.remove_listener",
    // events
    "event.emit", "event.emit_to", "event.listen", "event.unlisten",
    // images
    "image.new", "image.from_bytes", "image.from_path", "image.rgba", "image.size",
    // menus
    "menu.append", "menu.create_default", "menu.get", "menu.insert", "menu.is_checked", "menu.is_enabled",
    "menu.items", "menu.new", "menu.popup", "menu.prepend", "menu.remove", "menu.remove_at",
    "menu.set_accelerator", "menu.set_as_app_menu", "menu.set_as_help_menu", "menu.set_as_window_menu",
    "menu.set_as_windows_menu", "menu.set_checked", "menu.set_enabled", "menu.set_icon", "menu.set_text",
    "menu.text",
    // paths
    "path.basename", "path.dirname", "path.extname", "path.is_absolute", "path.join", "path.normalize",
    "path.resolve", "path.resolve_directory",
    // resources
    "resources.close",
    // tray
    "tray.get_by_id", "tray.new", "tray.remove_by_id", "tray.set_icon", "tray.set_icon_as_template",
    "tray.set_icon_with_as_template", "tray.set_menu", "tray.set_show_menu_on_left_click",
    "tray.set_temp_dir_path", "tray.set_title", "tray.set_tooltip", "tray.set_visible",
    // web views
    "webview.get_all", "webview.position", "webview.size", "webview.internal_toggle_devtools",
    // windows: the six actions, then the queries
    "window.close", "window.maximize", "window.minimize", "window.unmaximize", "window.toggle_maximize",
    "window.start_dragging", "window.activity_name", "window.available_monitors", "window.current_monitor",
    "window.cursor_position", "window.get_all", "window.inner_position", "window.inner_size",
    "window.internal_toggle_maximize", "window.is_always_on_top", "window.is_closable",
    "window.is_decorated", "window.is_enabled", "window.is_focused", "window.is_fullscreen",
    "window.is_maximizable", "window.is_maximized", "window.is_minimizable", "window.is_minimized",
    "window.is_resizable", "window.is_visible", "window.monitor_from_point", "window.outer_position",
    "window.outer_size", "window.primary_monitor", "window.scale_factor", "window.scene_identifier",
    "window.theme", "window.title",
    // file dialog, log, process, updater
    "dialog.open", "log.write", "process.exit", "process.restart", "updater.check", "updater.download",
    "updater.install", "updater.download_and_install"};

}  // namespace

// The span views the static table itself, so it stays valid for the program's life and shows
// exactly the names that operation_allowed checks.
std::span<const std::string_view> allowed_operations() { return kAllowed; }

bool operation_allowed(std::string_view operation, std::string_view window_label, bool app_origin) {
  // Origin and window label are checked before any lookup, so a remote page, or a window labelled
  // "web-docs", is refused even for a listed name such as "window.title".
  if (!app_origin || (window_label != "main" && window_label != "console")) return false;
  // A linear search for an exact, case-sensitive match: "Window.close" or "window.close " is
  // refused.
  return std::find(kAllowed.begin(), kAllowed.end(), operation) != kAllowed.end();
}

}  // namespace tess::desktop
