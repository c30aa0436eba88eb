/*
 * Install and repair share one guarded path. A mode that is not available fails before any lock is
 * taken, and then the mode's instance mutex is held for the whole run. A repair clears the install
 * markers under that lock first, so the install that follows verifies assets and the runtime
 * again.
 */
#include "install/runners.hpp"

#include <fmt/format.h>

#include <mutex>

#include "install/game_files.hpp"
#include "install/pipeline.hpp"
#include "launcher/launcher.hpp"

namespace tess::install {

namespace {

enum class RunKind { Install, Repair };

Result<PreparedVersion> run_guarded(launcher::Launcher& launcher, const modes::GameMode& mode,
                                    const ProgressSink& progress, RunKind kind) {
  if (!mode.available) return fail(error::Launch{fmt::format("mode {} is not open yet", mode.id)});
  // Holding the shared_ptr keeps the mutex alive for as long as the guard below holds it.
  const std::shared_ptr<std::mutex> lock = launcher.instance_lock(mode.id);
  std::lock_guard guard(*lock);
  if (kind == RunKind::Repair) {
    if (Status ok = forget_install_markers(launcher.data_dir()); !ok) return fail(ok.error());
  }
  return install_instance(launcher, mode, progress);
}

}  // namespace

Result<PreparedVersion> run_install_guarded(launcher::Launcher& launcher, const modes::GameMode& mode,
                                            const ProgressSink& progress) {
  return run_guarded(launcher, mode, progress, RunKind::Install);
}

Result<PreparedVersion> run_repair_guarded(launcher::Launcher& launcher, const modes::GameMode& mode,
                                           const ProgressSink& progress) {
  return run_guarded(launcher, mode, progress, RunKind::Repair);
}

}  // namespace tess::install
