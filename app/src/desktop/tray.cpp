/*
 * Shows a status-notifier indicator in the desktop's tray with an open item and a quit item, and
 * checks whether any tray host is running to display it. The menu items reach the stored actions
 * through the heap-held Impl, which the Tray owns.
 */
#include "desktop/tray.hpp"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

namespace tess::desktop {

struct Tray::Impl {
  Actions actions;
  AppIndicator* indicator = nullptr;
  GtkWidget* menu = nullptr;

  // GTK passes back the Impl pointer given at connection; it stays valid because Impl lives on the
  // heap and does not move when the Tray is moved.
  static void on_open(GtkMenuItem*, gpointer data) { static_cast<Impl*>(data)->actions.open(); }
  static void on_quit(GtkMenuItem*, gpointer data) { static_cast<Impl*>(data)->actions.quit(); }
};

Tray::Tray(Actions actions, const std::filesystem::path& icon) : impl_(std::make_unique<Impl>()) {
  impl_->actions = std::move(actions);
  impl_->indicator = app_indicator_new("tess-tray", icon.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  app_indicator_set_title(impl_->indicator, "Tessaly");
  impl_->menu = gtk_menu_new();
  GtkWidget* open = gtk_menu_item_new_with_label("Ouvrir Tessaly");
  GtkWidget* quit = gtk_menu_item_new_with_label("Quitter");
  g_signal_connect(open, "activate", G_CALLBACK(Impl::on_open), impl_.get());
  g_signal_connect(quit, "activate", G_CALLBACK(Impl::on_quit), impl_.get());
  gtk_menu_shell_append(GTK_MENU_SHELL(impl_->menu), open);
  gtk_menu_shell_append(GTK_MENU_SHELL(impl_->menu), gtk_separator_menu_item_new());
  gtk_menu_shell_append(GTK_MENU_SHELL(impl_->menu), quit);
  gtk_widget_show_all(impl_->menu);
  app_indicator_set_menu(impl_->indicator, GTK_MENU(impl_->menu));
  // A secondary activation of the indicator triggers the open item, just as choosing it from the
  // menu does.
  app_indicator_set_secondary_activate_target(impl_->indicator, open);
  app_indicator_set_status(impl_->indicator, APP_INDICATOR_STATUS_ACTIVE);
}

Tray::~Tray() {
  // The indicator is set passive before its reference is dropped, so the item leaves the tray.
  app_indicator_set_status(impl_->indicator, APP_INDICATOR_STATUS_PASSIVE);
  g_object_unref(impl_->indicator);
}

bool Tray::host_available() const {
  // These are blocking calls: the D-Bus query waits up to 1000 ms, and any failure counts as no
  // watcher.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  bool watcher = false;
  if (bus != nullptr) {
    GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus", "NameHasOwner",
                                              g_variant_new("(s)", "org.kde.StatusNotifierWatcher"),
                                              G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
    if (r != nullptr) {
      gboolean owned = FALSE;
      g_variant_get(r, "(b)", &owned);
      watcher = owned;
      g_variant_unref(r);
    }
    g_object_unref(bus);
  }
  if (watcher) return true;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return false;
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  // Falls back to the X11 system tray protocol: on screen 0 the selection checked is
  // "_NET_SYSTEM_TRAY_S0", which has an owner only while a tray runs.
  const std::string atom = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(x));
  return XGetSelectionOwner(x, XInternAtom(x, atom.c_str(), False)) != None;
}

}  // namespace tess::desktop
