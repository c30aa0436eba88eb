#pragma once
// Whether a mode can start from what is already on disk: the instance record, the mods lock, the saved
// version file, the client jar, the Java runtime, every library, the asset marker and the saved loader
// profile must all describe a complete install of the mode's game version. Then the launch description is
// rebuilt from those files alone, without any network access; otherwise the install pipeline has to run.

#include <optional>

#include "error/core_error.hpp"
#include "install/launch_description.hpp"
#include "modes/records.hpp"

namespace tess::launcher {
class Launcher;
}

namespace tess::pipeline {

// The launch description rebuilt from the saved files, or none when the install is not complete. An
// instance record or mods lock that exists but cannot be read (or parsed, for the lock) is an error, as is
// a failed merge of the loader profile: reinstalling would hide a broken instance.
Result<std::optional<install::PreparedVersion>> prepared_from_saved(launcher::Launcher& launcher,
                                                                    const modes::GameMode& mode);

}  // namespace tess::pipeline
