/*
 * Starts the link-opening program asynchronously through GLib, with the link as its last argument
 * and the player's creation mask set in the child before exec. The child's exit is then reaped by
 * a child watch on the default main context.
 */
#include "desktop/opener.hpp"

#include <glib.h>
#include <sys/stat.h>

namespace tess::desktop {

std::expected<void, std::string> SpawnOpener::open_url(const std::string& url) {
  std::vector<char*> argv;
  for (std::string& p : program_) argv.push_back(p.data());
  std::string arg = url;
  // A copy of the link is needed because argv takes mutable char pointers.
  argv.push_back(arg.data());
  argv.push_back(nullptr);
  GPid pid = 0;
  GError* error = nullptr;
  const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                              G_SPAWN_STDIN_FROM_DEV_NULL);
  // Runs in the child, between fork and exec.
  const GSpawnChildSetupFunc player_mask = [](gpointer mask) {
    ::umask(*static_cast<platform::CreationMask*>(mask));
  };
  if (!g_spawn_async(nullptr, argv.data(), nullptr, flags, player_mask, &player_mask_, &pid, &error)) {
    std::string text = error->message;
    g_error_free(error);
    return std::unexpected(text);
  }
  // The spawn flags keep GLib from reaping the child, so this watch must close the pid once it
  // exits or a zombie stays behind.
  g_child_watch_add(pid, [](GPid child, gint, gpointer) { g_spawn_close_pid(child); }, nullptr);
  return {};
}

}  // namespace tess::desktop
