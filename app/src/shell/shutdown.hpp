#pragma once
// How the application runs and stops its own work. The background work (the Discord presence task, the
// catalog refresh loop and the mode update loop) starts with the program. When the player quits and before
// a purge of its data, every request, install and wait of the launcher is cancelled, queued work is
// dropped, and what still runs is waited for within a few seconds, so that nothing outlives what it uses or
// writes into a purged data folder. A purge that then fails brings the work back.

#include <chrono>

#include "shell/app.hpp"

namespace tess::shell {

// How long running work has to end once cancelled.
inline constexpr std::chrono::seconds kStopDeadline{5};

void start_background_work(App& app);

// True when every task has ended; false when some still ran at the deadline.
bool stop_work(App& app, std::chrono::steady_clock::time_point deadline);

// After `stop_work`, when what it was for did not happen: the launcher's requests, the runtime and the
// background work start again, and the launcher answers its commands as before. Handed to the event loop,
// whose commands read what it renews; never waits.
void resume_work(App& app);

}  // namespace tess::shell
