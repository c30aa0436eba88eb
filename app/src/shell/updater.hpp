#pragma once
// Brings installed, open modes up to date in the background: 8 s after start, then an hour after the end
// of each pass, and on the re-show of the main window when the last pass ended 900 s ago or more. A pass
// never claims the game-operation slot; it passes over every mode while the slot is taken. Each mode's run
// is told to the page as background states and progress.

#include <chrono>

#include "error/core_error.hpp"
#include "shell/app.hpp"

namespace tess::shell {

inline constexpr std::chrono::seconds kFirstUpdateDelay{8};
inline constexpr std::chrono::seconds kUpdatePeriod{3600};
inline constexpr std::chrono::seconds kUpdateStaleAfter{900};

void update_installed_modes(App& app);
// The loop on the blocking pool; it ends with the runtime.
void spawn_update_loop(App& app);
// Starts one pass when the last ended 900 s ago or more (or none has); never waits.
void check_updates_if_stale(App& app);

// Network trouble and cancellation: told as skipped, not as a failure.
bool is_benign_update_error(const CoreError& error);

}  // namespace tess::shell
