#pragma once
// The one road by which a mode's game files reach the disk: a free-space check, the version description,
// the Java runtime, the client jar, the libraries with the logging configuration, the assets, the mods
// synchronisation with the Fabric loader, the merge of the loader profile, and last the instance record.
// Each step reports its stage (and its downloads' counts) to the progress sink; files already in place with
// the expected hash are kept, so a run over a complete installation only reads and verifies. Every network
// wait races the install token current when the run started, and a cancelled token ends the run with
// `Cancelled` (even where a step could go on from saved files). The caller holds the mode's instance lock.

#include <cstdint>
#include <filesystem>

#include "error/core_error.hpp"
#include "install/launch_description.hpp"
#include "install/progress.hpp"
#include "modes/records.hpp"
#include "system/free_space.hpp"

namespace tess::launcher {
class Launcher;
}

namespace tess::pipeline {

// Free space in MiB that a run needs on the data volume: a first install, and an update of an installed
// mode.
inline constexpr std::uint64_t kFirstInstallNeedMb = 1536;
inline constexpr std::uint64_t kUpdateNeedMb = 256;

// Bytes available on the volume holding an existing path; none when the system does not say.
using FreeSpaceProbe = system::FreeBytesProbe;

// The merged launch description of the mode, once the instance record names its game version. Fails with
// `DiskFull` before any request when the volume is known to be short, with the first failing step's error
// otherwise; what was completed stays and is only verified by the next run.
Result<install::PreparedVersion> install_instance(launcher::Launcher& launcher, const modes::GameMode& mode,
                                                  const install::ProgressSink& progress);
// The same with the free space asked of `free_space`.
Result<install::PreparedVersion> install_instance(launcher::Launcher& launcher, const modes::GameMode& mode,
                                                  const install::ProgressSink& progress,
                                                  const FreeSpaceProbe& free_space);

}  // namespace tess::pipeline
