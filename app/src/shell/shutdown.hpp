#pragma once
// How the application stops its work, when the player quits and before a purge of its data: every request,
// install and wait of the launcher is cancelled, queued work is dropped, and what still runs is waited for
// within a few seconds, so that nothing outlives what it uses or writes into a purged data folder.

#include <chrono>

#include "shell/app.hpp"

namespace tess::shell {

// How long running work has to end once cancelled.
inline constexpr std::chrono::seconds kStopDeadline{5};

// True when every task has ended; false when some still ran at the deadline.
bool stop_work(App& app, std::chrono::steady_clock::time_point deadline);

}  // namespace tess::shell
