#include "shell/shutdown.hpp"

#include "desktop/main_loop.hpp"
#include "platform/folders.hpp"
#include "presence/task.hpp"
#include "shell/catalog_tasks.hpp"
#include "shell/updater.hpp"

namespace tess::shell {

void start_background_work(App& app) {
  app.runtime.blocking().post([&app]() {
    presence::run_presence(app.state.presence.subscribe(), presence::build_presence_task(platform::process_env()),
                           app.runtime.shutdown());
  });
  spawn_modes_refresh_loop(app);
  spawn_update_loop(app);
}

bool stop_work(App& app, std::chrono::steady_clock::time_point deadline) {
  app.state.launcher->shut_down();
  return app.runtime.stop(deadline);
}

void resume_work(App& app) {
  desktop::run_on_main_loop([&app]() {
    app.state.launcher->resume();
    app.runtime.resume();
    start_background_work(app);
  });
}

}  // namespace tess::shell
