#pragma once
// The launcher's emblem (icons/emblem.svg) as PNG images built into the executable, one for each size an
// icon may be asked for, and what the desktop makes of them: the default icon of every window, and the
// file that the tray's host reads it from.

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace tess::desktop {

struct EmblemImage {
  int size;              // width and height in pixels
  std::string_view png;  // the PNG file's bytes
};

// Smallest first; generated at build time from the SVG.
std::span<const EmblemImage> emblem_images();

// The emblem's icon name: the application's identifier, as the installed desktop entry names it too.
inline constexpr std::string_view kEmblemIconName = "com.tessaly.launcher";

// Makes the emblem, at every size, the default icon of every window. Needs GTK started.
std::expected<void, std::string> use_emblem_as_window_icon();

// Writes the emblem's largest image to `folder`/com.tessaly.launcher.png (atomically, and only when it
// differs) and names that file: tray hosts read an item's icon from a file given by its absolute path.
std::expected<std::filesystem::path, std::string> export_emblem_file(const std::filesystem::path& folder);

}  // namespace tess::desktop
