#include "shell/app_state.hpp"

#include "fs/data_dir.hpp"

namespace tess::shell {

void PassClock::finish() {
  {
    std::lock_guard lock(mutex_);
    last_ = Clock::now();
  }
  running_.store(false);
}

bool PassClock::stale(Clock::duration age) const {
  std::lock_guard lock(mutex_);
  return !last_ || Clock::now() - *last_ >= age;
}

AppState::AppState(std::unique_ptr<launcher::Launcher> launcher_state, PresenceSender presence_input,
                   accounts::AccountsStore accounts_store, config::SettingsStore settings_store, config::MemoryBudget budget)
    : launcher(std::move(launcher_state)),
      presence(std::move(presence_input)),
      accounts(std::move(accounts_store)),
      settings(std::move(settings_store)),
      memory(budget) {}

Result<std::unique_ptr<AppState>> AppState::open(const std::filesystem::path& data_dir, PresenceSender presence,
                                                 launcher::LauncherSettings settings) {
  auto accounts = accounts::load_accounts(fs::accounts_file(data_dir));
  if (!accounts) return fail(accounts.error());
  auto config = config::load_settings(fs::config_file(data_dir));
  if (!config) return fail(config.error());
  set_presence_enabled(presence, config->settings.discord_presence);
  const config::MemoryBudget memory = config::system_memory();
  auto launcher = launcher::open_launcher(data_dir, std::move(settings));
  if (!launcher) return fail(launcher.error());
  return std::make_unique<AppState>(std::move(*launcher), std::move(presence), std::move(*accounts),
                                    std::move(*config), memory);
}

}  // namespace tess::shell
