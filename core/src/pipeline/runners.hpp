#pragma once
// The guarded runs of the install pipeline outside a launch: the install command and the background mode
// updater call `run_install_guarded` (with a sink that marks its reports as background ones), the repair
// command calls `run_repair_guarded`. Each holds the mode's instance lock for the whole run, so an install,
// a repair, a background update and a launch of one mode never overlap; runs of different modes do.

#include "error/core_error.hpp"
#include "install/launch_description.hpp"
#include "install/progress.hpp"
#include "modes/records.hpp"

namespace tess::launcher {
class Launcher;
}

namespace tess::pipeline {

// `Launch` "mode {id} is not open yet" for a mode that is not available, before any lock is taken;
// otherwise the pipeline's result, unchanged.
Result<install::PreparedVersion> run_install_guarded(launcher::Launcher& launcher,
                                                     const modes::GameMode& mode,
                                                     const install::ProgressSink& progress);

// As an install, after deleting the Java runtime and asset markers under the lock, so the run verifies
// every runtime file and asset object again.
Result<install::PreparedVersion> run_repair_guarded(launcher::Launcher& launcher, const modes::GameMode& mode,
                                                    const install::ProgressSink& progress);

}  // namespace tess::pipeline
