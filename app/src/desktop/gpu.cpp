#include "desktop/gpu.hpp"

#include <EGL/egl.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace tess::desktop {

namespace {

// An environment variable set for a while, where the player has not set it; unset again when it goes.
class UnlessSetByThePlayer {
 public:
  UnlessSetByThePlayer(const char* name, const char* value)
      : name_(name), ours_(std::getenv(name) == nullptr) {
    if (ours_) ::setenv(name, value, 0);
  }
  ~UnlessSetByThePlayer() {
    if (ours_) ::unsetenv(name_);
  }
  UnlessSetByThePlayer(const UnlessSetByThePlayer&) = delete;
  UnlessSetByThePlayer& operator=(const UnlessSetByThePlayer&) = delete;

 private:
  const char* name_;
  bool ours_;
};

}  // namespace

bool gpu_present() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
    if (entry.path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

void keep_gl_drivers_out_of_the_launcher() {
  // GTK reads GDK_GL when it parses its settings, once (gtk_init then finds them parsed); the EGL
  // dispatcher reads its list of drivers at the first EGL call and keeps it for the process's life.
  const UnlessSetByThePlayer no_gtk_gl("GDK_GL", "disable");
  const UnlessSetByThePlayer no_egl_driver("__EGL_VENDOR_LIBRARY_FILENAMES", "");
  gtk_parse_args(nullptr, nullptr);
  eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
}

}  // namespace tess::desktop
