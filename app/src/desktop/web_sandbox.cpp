#include "desktop/web_sandbox.hpp"

#include <glib.h>

namespace tess::desktop {

namespace {

bool bwrap_runs() {
  gchar* bwrap = g_find_program_in_path("bwrap");
  if (bwrap == nullptr) return false;
  const gchar* argv[] = {bwrap, "--ro-bind", "/", "/", "--dev", "/dev", "--unshare-all", "true", nullptr};
  gint status = 0;
  const bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                                static_cast<GSpawnFlags>(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                                nullptr, nullptr, nullptr, nullptr, &status, nullptr) &&
                   g_spawn_check_wait_status(status, nullptr);
  g_free(bwrap);
  return ran;
}

}  // namespace

std::future<bool> probe_web_sandbox() { return std::async(std::launch::async, bwrap_runs); }

}  // namespace tess::desktop
