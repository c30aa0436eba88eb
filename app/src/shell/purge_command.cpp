#include "shell/purge_command.hpp"

#include <fmt/format.h>

#include <chrono>
#include <string>

#include "log/log.hpp"
#include "purge/purge.hpp"
#include "shell/shutdown.hpp"

namespace tess::shell {

namespace {

constexpr std::string_view kCommandsTarget = "tess_launcher_lib::commands";
constexpr auto kExitDelay = std::chrono::milliseconds(400);

// ["a", "b"]: each path quoted, its backslashes and quotes escaped.
std::string quoted_list(const std::vector<std::filesystem::path>& paths) {
  std::string out = "[";
  for (const auto& path : paths) {
    if (out.size() > 1) out += ", ";
    out += '"';
    for (char c : path.string()) {
      if (c == '\\' || c == '"') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out + "]";
}

// The local data folder holds the cache and the logs on this platform, so they are usually gone by their
// turn; a missing folder counts as removed, and a failure is not the page's concern.
void remove_app_folders(const platform::AppFolders& folders) {
  for (const auto& folder : {folders.data, folders.local_data, folders.cache, folders.logs}) {
    if (folder) (void)purge::remove_dir_with_retries(*folder);
  }
}

// Everything the launcher and its desktop keep on the machine, and its start at login.
void purge_everything(App& app) {
  const auto left = purge::purge_all_data(app.state.launcher->data_dir());
  desktop::sync_launch_at_login(app.launch_at_login, false);
  remove_app_folders(app.folders);
  if (!left.empty()) log::warn(kCommandsTarget, log::formatted("purge left {}", quoted_list(left)));
}

}  // namespace

std::expected<void, CommandError> purge_data(App& app) {
  if (const auto conflict = app.state.slot.activity_conflict()) return std::unexpected(conflict_error(*conflict));
  // Nothing may write into the data folder once its removal has begun: every other task (a background
  // update, a catalog refresh) is cancelled and has ended first, and the program takes no more work.
  if (!stop_work(app, std::chrono::steady_clock::now() + kStopDeadline)) {
    log::warn(kCommandsTarget, "purge goes on while some work has not ended");
  }
  try {
    purge_everything(app);
  } catch (...) {
    // Answered "internal" as a lost task is; the program does not end, so its work comes back.
    resume_work(app);
    throw;
  }
  app.desktop.quit_forgetting_web_data(kExitDelay, 0);
  return {};
}

bool purge_mode_requested(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--purge-data") return true;
  }
  return false;
}

}  // namespace tess::shell
