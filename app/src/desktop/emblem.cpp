/*
 * Turns the embedded PNG emblems into GTK's default window icons and into a file on disk. Each
 * image is decoded separately, and every one that decodes is still used. The last failure's text
 * is returned after the icons are set. The exported file is the last, largest image, rewritten
 * only when its bytes differ.
 */
#include "desktop/emblem.hpp"

#include <gtk/gtk.h>

#include "error/core_error.hpp"
#include "fs/read_file.hpp"
#include "fs/write_atomic.hpp"

namespace tess::desktop {

namespace {

// On success the pixbuf gets its own reference, because the loader's reference goes with the
// loader. On failure it returns null and overwrites `failure`.
GdkPixbuf* decode(const EmblemImage& image, std::string& failure) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  GError* error = nullptr;
  GdkPixbuf* pixbuf = nullptr;
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(image.png.data()), image.png.size(), &error) &&
      gdk_pixbuf_loader_close(loader, &error)) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    g_object_ref(pixbuf);
  } else {
    // The loader is closed after a failed write too; the error from this close is ignored.
    gdk_pixbuf_loader_close(loader, nullptr);
    failure = "the " + std::to_string(image.size) + " px emblem does not decode: " + (error ? error->message : "?");
  }
  if (error != nullptr) g_error_free(error);
  g_object_unref(loader);
  return pixbuf;
}

}  // namespace

std::expected<void, std::string> use_emblem_as_window_icon() {
  GList* icons = nullptr;
  std::string failure;
  for (const EmblemImage& image : emblem_images()) {
    if (GdkPixbuf* pixbuf = decode(image, failure)) icons = g_list_append(icons, pixbuf);
  }
  // With no decodable image, the current default icons are left as they were.
  if (icons != nullptr) gtk_window_set_default_icon_list(icons);
  // Releases the reference that decode took for each pixbuf, along with the list itself.
  g_list_free_full(icons, g_object_unref);
  if (!failure.empty()) return std::unexpected(failure);
  return {};
}

std::expected<std::filesystem::path, std::string> export_emblem_file(const std::filesystem::path& folder) {
  const EmblemImage& largest = emblem_images().back();
  const auto file = folder / (std::string(kEmblemIconName) + ".png");
  const auto present = fs::read_file_if_exists(file);
  // An existing file with identical bytes is returned untouched. A missing or unreadable file
  // falls through to the write.
  if (present && *present == largest.png) return file;
  if (auto written = fs::write_atomic(file, largest.png); !written) {
    return std::unexpected(core_error_display(written.error()));
  }
  return file;
}

}  // namespace tess::desktop
