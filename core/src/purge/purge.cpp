#include "purge/purge.hpp"

#include <algorithm>
#include <thread>

#include "accounts/data_key.hpp"
#include "fs/data_dir.hpp"
#include "launch/environment.hpp"
#include "launch/running_game.hpp"
#include "log/log.hpp"
#include "platform/process.hpp"

namespace tess::purge {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view kTarget = "tess_core::purge";
constexpr int kRemoveAttempts = 5;
constexpr auto kRemoveRetryWait = 400ms;
constexpr auto kGameEndWait = 10s;

// The game's files cannot go while it runs. A recorded id whose start time differs now belongs to another
// program and is left alone.
void stop_recorded_game(const stdfs::path& data_dir) {
  const auto game = launch::load_running_game(data_dir);
  if (!game) return;
  const auto process = platform::open_matching_process(game->pid, game->process_start);
  if (!process) return;
  log::info(kTarget, "stopping the game before removing its files", {{"pid", std::to_string(game->pid)}});
  process->kill();
  // Whether it ended or not, the purge goes on: files still in use show up in the removal's result.
  process->wait(nullptr, std::chrono::duration_cast<std::chrono::milliseconds>(kGameEndWait));
}

// The path with links resolved as far as they exist, without a trailing separator.
stdfs::path resolved(const stdfs::path& path) {
  std::error_code ec;
  stdfs::path real = stdfs::weakly_canonical(path, ec);
  if (ec) real = path.lexically_normal();
  if (!real.has_filename() && real.has_relative_path()) real = real.parent_path();
  return real;
}

// Whether `outer` is `inner` or one of the folders holding it.
bool holds(const stdfs::path& outer, const stdfs::path& inner) {
  return std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first == outer.end();
}

}  // namespace

std::optional<std::string> purge_root_refusal(const stdfs::path& data_dir, const platform::EnvLookup& env) {
  if (!data_dir.is_absolute()) return "not an absolute path";
  stdfs::path named = data_dir.lexically_normal();
  if (!named.has_filename() && named.has_relative_path()) named = named.parent_path();
  if (named.filename() != fs::kDataDirName) return "not named like the launcher's data folder";
  const stdfs::path real = resolved(named);
  if (!real.has_relative_path()) return "the root folder";
  if (const auto home = platform::home_folder(env); home && holds(real, resolved(*home))) {
    return "the home folder or a folder holding it";
  }
  return std::nullopt;
}

void block_for(std::chrono::milliseconds time) { std::this_thread::sleep_for(time); }

Status remove_dir_with_retries(const stdfs::path& folder, const RemovalPause& pause) {
  for (int attempt = 1;; ++attempt) {
    std::error_code ec;
    stdfs::remove_all(folder, ec);
    if (!ec) return {};
    // Something vanishing under the walk is fine once the folder itself is gone; if it is still there the
    // walk stopped early and is tried again.
    std::error_code gone;
    if (ec == std::errc::no_such_file_or_directory &&
        stdfs::symlink_status(folder, gone).type() == stdfs::file_type::not_found) {
      return {};
    }
    if (attempt == kRemoveAttempts) return std::unexpected(io_error(folder, ec));
    pause(kRemoveRetryWait);
  }
}

std::vector<stdfs::path> purge_all_data(const stdfs::path& data_dir) {
  stop_recorded_game(data_dir);
  accounts::delete_secrets_key();
  launch::remove_gpu_preferences(fs::java_runtimes_dir(data_dir));

  const std::string root = data_dir.string();
  if (const auto refusal = purge_root_refusal(data_dir, platform::process_env())) {
    log::warn(kTarget, "refusing to remove the data folder", {{"error", *refusal}, {"root", root}});
    return {data_dir};
  }
  // Said before the folder goes, since the log may live inside it.
  log::info(kTarget, "removing the data folder", {{"root", root}});
  if (auto removed = remove_dir_with_retries(data_dir); !removed) {
    log::warn(kTarget, "data folder not fully removed",
              {{"error", core_error_display(removed.error())}, {"root", root}});
    return {data_dir};
  }
  return {};
}

}  // namespace tess::purge
