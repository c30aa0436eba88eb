#pragma once
// The launcher's icon in the system tray (StatusNotifierItem through libayatana-appindicator) with its
// menu: "Ouvrir Tessaly", a separator, "Quitter". Hosts that follow the item protocol open the menu on a
// click; the middle button opens the windows directly.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace tess::desktop {

class Tray {
 public:
  struct Actions {
    std::function<void()> open;
    std::function<void()> quit;
  };

  // `icon` is the PNG file of the item's icon; empty sets no image.
  Tray(Actions actions, const std::filesystem::path& icon);
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  // Whether a tray host can show the icon now: a StatusNotifier watcher on the session bus, or an
  // XEmbed system tray on the display. Without one, closing the main window must quit.
  bool host_available() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tess::desktop
