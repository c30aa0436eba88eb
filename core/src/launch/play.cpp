/*
 * Carries one play request through the mode and account checks, the identity, the install choice,
 * options seeding, command building and the spawn, and returns the supervised game. The mode's
 * instance lock is held from the install choice until the game is recorded, so two plays of one
 * mode cannot install or start at once. The identity is worked out twice: first so that a bad
 * account fails before any install, then again after it so the token handed to the game is the
 * renewed one.
 */
#include "launch/play.hpp"

#include <fmt/format.h>

#include <algorithm>

#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include "accounts/renewal.hpp"
#include "fs/data_dir.hpp"
#include "launch/command.hpp"
#include "launch/environment.hpp"
#include "launcher/launcher.hpp"
#include "log/log.hpp"
#include "mods/mods_files.hpp"
#include "options/seed.hpp"
#include "pipeline/pipeline.hpp"
#include "pipeline/saved_install.hpp"
#include "platform/system_facts.hpp"

namespace tess::launch {

namespace {

constexpr std::string_view kTarget = "tess_core::launch";

std::string_view kind_name(accounts::AccountKind kind) {
  return kind == accounts::AccountKind::Microsoft ? "Microsoft" : "Offline";
}

Status check_mode(const modes::GameMode& mode, const accounts::Account& account) {
  // Availability is checked before the account kind, so a closed mode reports that error even for
  // an account it would also reject.
  if (!mode.available) return fail(error::Launch{fmt::format("mode {} is not open yet", mode.id)});
  const std::vector<accounts::AccountKind>& kinds = mode.accounts.kinds;
  if (std::find(kinds.begin(), kinds.end(), account.kind) == kinds.end()) {
    return fail(error::Account{fmt::format("mode {} does not accept {} accounts", mode.id, kind_name(account.kind))});
  }
  return {};
}

Result<LaunchIdentity> launch_identity(launcher::Launcher& launcher, const accounts::Account& account,
                                       const accounts::Clock& clock) {
  // Offline accounts keep these placeholder fields; only a Microsoft account replaces the access
  // token and the user type.
  LaunchIdentity identity{account.username, "0", "legacy", "0", "0", account.uuid};
  if (account.kind == accounts::AccountKind::Microsoft) {
    auto token = accounts::refresh_microsoft_session(launcher, account.uuid, clock);
    if (!token) return fail(token.error());
    identity.access_token = std::move(*token);
    identity.user_type = "msa";
  }
  return identity;
}

// The saved install when it is complete and no mod change waits; the pipeline otherwise. Pending mod
// changes that cannot be applied now do not keep the player from the game as it was, unless the run was
// cancelled: the launcher is quitting or purging its data, and the play ends with it.
Result<install::PreparedVersion> launch_description(launcher::Launcher& launcher, const modes::GameMode& mode,
                                                    const install::ProgressSink& progress) {
  auto saved = pipeline::prepared_from_saved(launcher, mode);
  if (!saved) return fail(saved.error());
  // With no usable saved install, the pipeline's result is final, whether cancelled or failed.
  if (!*saved) return pipeline::install_instance(launcher, mode, progress);
  // With no pending mod change, the saved install starts without running the pipeline at all.
  if (!mods::mods_pending_exists(launcher.data_dir(), mode.id)) return std::move(**saved);
  auto installed = pipeline::install_instance(launcher, mode, progress);
  // Success and cancellation pass through as they are. Any other pipeline error falls back to the
  // saved install after a warning.
  if (installed || installed.error().is<error::Cancelled>()) return installed;
  log::warn(kTarget, "pending mod changes not applied, launching as is",
            {{"error", core_error_display(installed.error())}});
  return std::move(**saved);
}

Result<std::filesystem::path> game_folder(const std::filesystem::path& data, std::string_view mode_id) {
  auto dir = fs::instance_dir(data, mode_id);
  if (!dir) return fail(dir.error());
  std::error_code ec;
  // An existing folder is not an error for create_directories, so repeated launches reuse it.
  std::filesystem::create_directories(*dir, ec);
  if (ec) return fail(io_error(*dir, ec));
  return dir;
}

}  // namespace

Result<std::unique_ptr<TrackedGame>> play_mode(launcher::Launcher& launcher, const modes::GameMode& mode,
                                               const accounts::Account& account, std::uint32_t heap_mb,
                                               const install::ProgressSink& progress, GameEventSink events,
                                               const accounts::Clock& clock) {
  if (Status ok = check_mode(mode, account); !ok) return fail(ok.error());
  // This first identity is thrown away. It only makes an account problem fail before the lock is
  // taken and before any download.
  if (auto usable = launch_identity(launcher, account, clock); !usable) return fail(usable.error());

  const std::filesystem::path& data = launcher.data_dir();
  const std::shared_ptr<std::mutex> instance_lock = launcher.instance_lock(mode.id);
  // Taken only after the checks, so a rejected mode or account never waits behind another play of
  // the same mode.
  std::unique_lock held(*instance_lock);

  auto prepared = launch_description(launcher, mode, progress);
  if (!prepared) return fail(prepared.error());
  // A long first install can outlast the token kept at the start: its remaining life is checked again.
  auto identity = launch_identity(launcher, account, clock);
  if (!identity) return fail(identity.error());
  install::report_stage(progress, install::InstallStage::Launching);

  auto game_dir = game_folder(data, mode.id);
  if (!game_dir) return fail(game_dir.error());
  if (auto seeded = options::seed_instance_options(launcher, *game_dir); !seeded) return fail(seeded.error());

  // The watch is made before the spawn and stamped with the current time. That time becomes
  // started_ms in running.json and the base of the playtime.
  auto watch = new_game_watch(data, mode.id, std::move(events), platform::now_ms());
  LaunchRequest request;
  request.game_dir = *game_dir;
  request.server = mode.server;
  request.prepared = std::move(*prepared);
  request.data_dir = data;
  request.identity = std::move(*identity);
  request.platform = launcher.platform();
  request.heap_mb = heap_mb;
  auto built = build_launch_command(request);
  if (!built) return fail(built.error());
  // The locale override goes onto the built command first; with_argument_file then gets that
  // command along with the Java major version the prepared version requires.
  LaunchCommand command = with_argument_file(use_ascii_data_root(std::move(*built), data),
                                             request.prepared.version.java_version.major_version);
  // Set on the final program path, the one actually started.
  set_gpu_preference(command.program);

  log::info(kTarget, "launching game",
            {{"java", command.program.string()}, {"mode", mode.id}, {"memory_mb", std::to_string(heap_mb)}});
  auto game = spawn_game(command, std::move(watch));
  if (!game) return fail(game.error());
  // Recorded while the lock is still held. A failed write only warns inside record_running_game,
  // so the game is returned regardless.
  record_running_game(data, **game);

  // The lock is released before the finished progress is sent, so the progress sink never runs
  // under the instance lock; on error returns, the unique_lock releases it instead.
  held.unlock();
  progress(install::InstallProgress{install::FinishedProgress{}});
  return game;
}

}  // namespace tess::launch
