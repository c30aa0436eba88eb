// The GL drivers kept out of the launcher's process without a GPU: what the process itself then reaches,
// and the environment that it and the programs it starts afterwards (the game, the browser, the web
// engine's processes) see.
#include <EGL/egl.h>
#include <dlfcn.h>
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "desktop/gpu.hpp"

extern char** environ;

namespace tess::desktop {
namespace {

std::vector<std::string> sorted(std::vector<std::string> entries) {
  std::sort(entries.begin(), entries.end());
  return entries;
}

std::vector<std::string> own_environment() {
  std::vector<std::string> out;
  for (char** e = environ; *e != nullptr; ++e) out.emplace_back(*e);
  return sorted(out);
}

// What a program started now finds in its environment, as `env -0` prints it.
std::vector<std::string> environment_of_a_child() {
  GError* error = nullptr;
  GSubprocess* child = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error, "env", "-0", nullptr);
  EXPECT_NE(child, nullptr);
  std::vector<std::string> entries;
  if (child == nullptr) return entries;
  GBytes* out = nullptr;
  EXPECT_TRUE(g_subprocess_communicate(child, nullptr, nullptr, &out, nullptr, &error));
  if (out != nullptr) {
    gsize size = 0;
    const auto* bytes = static_cast<const char*>(g_bytes_get_data(out, &size));
    for (gsize at = 0; at < size; at += entries.back().size() + 1) entries.emplace_back(bytes + at);
    g_bytes_unref(out);
  }
  g_object_unref(child);
  return sorted(entries);
}

TEST(GlDrivers, StayOutOfTheLauncherWhileThePlayersEnvironmentIsLeftAsItWas) {
  g_unsetenv("GDK_GL");
  g_unsetenv("__EGL_VENDOR_LIBRARY_FILENAMES");
  g_setenv("TESS_PLAYER_SETTING", "gardé", TRUE);
  const std::vector<std::string> player = own_environment();

  keep_gl_drivers_out_of_the_launcher();

  EXPECT_EQ(own_environment(), player);
  EXPECT_EQ(environment_of_a_child(), player);
  // The display the web engine's view would open finds no driver, so none is loaded into the process.
  EXPECT_EQ(eglGetDisplay(EGL_DEFAULT_DISPLAY), EGL_NO_DISPLAY);
  EXPECT_EQ(dlopen("libEGL_mesa.so.0", RTLD_LAZY | RTLD_NOLOAD), nullptr);
}

}  // namespace
}  // namespace tess::desktop
