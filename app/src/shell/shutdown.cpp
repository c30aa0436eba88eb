#include "shell/shutdown.hpp"

namespace tess::shell {

bool stop_work(App& app, std::chrono::steady_clock::time_point deadline) {
  app.state.launcher->shut_down();
  return app.runtime.stop(deadline);
}

}  // namespace tess::shell
