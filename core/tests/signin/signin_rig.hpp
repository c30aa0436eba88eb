#pragma once
// What the sign-in, renewal and link tests share: a clock that moves only when told (pauses pass at once
// and are recorded), a secrets store sealed under a fixed test key, and a launcher state whose services
// are all on the loopback fake.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "accounts/accounts_store.hpp"
#include "accounts/secrets.hpp"
#include "accounts/signin.hpp"
#include "accounts/signin_clock.hpp"
#include "launcher/launcher.hpp"
#include "support/fake_microsoft.hpp"
#include "support/temp_dir.hpp"

namespace tess::accounts::testing {

class ManualClock final : public Clock {
 public:
  std::uint64_t unix_ms() const override {
    std::lock_guard lock(mutex_);
    return unix_ms_;
  }
  std::chrono::steady_clock::time_point now() const override {
    std::lock_guard lock(mutex_);
    return now_;
  }
  // A pause passes at once: the clock moves by its length. `during_pause` runs first (a test cancels there).
  bool sleep_for(std::chrono::steady_clock::duration d, const rt::CancelToken& cancel) const override {
    std::function<void()> hook;
    {
      std::lock_guard lock(mutex_);
      pauses_.push_back(std::chrono::duration_cast<std::chrono::seconds>(d));
      hook = during_pause_;
    }
    if (hook) hook();
    if (cancel.is_cancelled()) return false;
    std::lock_guard lock(mutex_);
    now_ += d;
    return true;
  }

  void advance(std::chrono::steady_clock::duration d) {
    std::lock_guard lock(mutex_);
    now_ += d;
  }
  void set_unix_ms(std::uint64_t ms) {
    std::lock_guard lock(mutex_);
    unix_ms_ = ms;
  }
  void on_pause(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    during_pause_ = std::move(hook);
  }
  std::vector<std::chrono::seconds> pauses() const {
    std::lock_guard lock(mutex_);
    return pauses_;
  }

 private:
  mutable std::mutex mutex_;
  std::uint64_t unix_ms_ = 1'765'000'000'000;
  mutable std::chrono::steady_clock::time_point now_{std::chrono::hours(1000)};
  mutable std::vector<std::chrono::seconds> pauses_;
  std::function<void()> during_pause_;
};

class FixedKey final : public DataKeyProvider {
 public:
  Result<DataKey> data_key() override {
    DataKey key;
    for (std::size_t i = 0; i < kDataKeyBytes; ++i) key.bytes()[i] = static_cast<std::uint8_t>(0xA0 + i);
    return key;
  }
};

struct SignInRig {
  test::TempDir dir;
  test::FakeMicrosoft fake;
  ManualClock clock;
  std::shared_ptr<SecretsStore> secrets = std::make_shared<SecretsStore>(dir / "secrets.bin", std::make_unique<FixedKey>());
  std::unique_ptr<launcher::Launcher> launcher;
  std::mutex accounts_mutex;
  AccountsStore accounts{dir / "accounts.json", {}};

  explicit SignInRig(test::MicrosoftWorld world = {}) : fake(std::move(world)) {
    launcher::LauncherSettings settings;
    settings.endpoints = fake.endpoints();
    launcher = launcher::build_launcher(dir.path(), secrets, settings);
  }

  SharedAccounts shared_accounts() { return SharedAccounts{accounts_mutex, accounts}; }
  json::Uuid player() const { return *json::Uuid::parse(fake.world().profile_id); }
  // The stored tokens of the fake's player, read back from secrets.bin.
  std::optional<MicrosoftTokens> stored() {
    auto map = secrets->load_secrets();
    if (!map) return std::nullopt;
    auto it = map->find(player());
    if (it == map->end()) return std::nullopt;
    return it->second;
  }
};

}  // namespace tess::accounts::testing
