#include "pipeline/runners.hpp"

#include <fmt/format.h>

#include <mutex>

#include "install/game_files.hpp"
#include "launcher/launcher.hpp"
#include "pipeline/pipeline.hpp"

namespace tess::pipeline {

namespace {

enum class RunKind { Install, Repair };

Result<install::PreparedVersion> run_guarded(launcher::Launcher& launcher, const modes::GameMode& mode,
                                             const install::ProgressSink& progress, RunKind kind) {
  if (!mode.available) return fail(error::Launch{fmt::format("mode {} is not open yet", mode.id)});
  const std::shared_ptr<std::mutex> lock = launcher.instance_lock(mode.id);
  std::lock_guard guard(*lock);
  if (kind == RunKind::Repair) {
    if (Status ok = install::forget_install_markers(launcher.data_dir()); !ok) return fail(ok.error());
  }
  return install_instance(launcher, mode, progress);
}

}  // namespace

Result<install::PreparedVersion> run_install_guarded(launcher::Launcher& launcher,
                                                     const modes::GameMode& mode,
                                                     const install::ProgressSink& progress) {
  return run_guarded(launcher, mode, progress, RunKind::Install);
}

Result<install::PreparedVersion> run_repair_guarded(launcher::Launcher& launcher, const modes::GameMode& mode,
                                                    const install::ProgressSink& progress) {
  return run_guarded(launcher, mode, progress, RunKind::Repair);
}

}  // namespace tess::pipeline
