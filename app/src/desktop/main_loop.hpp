#pragma once
// Hands work to the event loop of the main thread from any thread.

#include <functional>

namespace tess::desktop {

// Runs `work` on the default main context: at once when called on its owning thread while it runs,
// otherwise at the loop's next iteration.
void run_on_main_loop(std::function<void()> work);

}  // namespace tess::desktop
