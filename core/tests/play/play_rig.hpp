#pragma once
// What the play tests share: every service on loopback (the install's and the Microsoft chain's), a data
// folder under a non-ASCII name, a launcher state over both, and the stand-in game served as the Java
// runtime's bin/java so that an installed mode really starts it.

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "accounts/secrets.hpp"
#include "fs/data_dir.hpp"
#include "install/support.hpp"
#include "launch/play.hpp"
#include "launcher/launcher.hpp"
#include "signin/signin_rig.hpp"
#include "support/fake_microsoft.hpp"
#include "support/fake_network.hpp"
#include "support/stand_in_game.hpp"
#include "support/temp_dir.hpp"

namespace tess::launch::test {

// The shell's side of one game: its lines and its exit.
class GameLog {
 public:
  GameEventSink sink() {
    return [this](const GameEvent& event) {
      std::lock_guard lock(mutex_);
      if (const auto* out = std::get_if<StdoutLine>(&event.value)) {
        out_.push_back(out->text);
      } else if (const auto* err = std::get_if<StderrLine>(&event.value)) {
        err_.push_back(err->text);
      } else {
        exit_ = std::get<Exited>(event.value);
      }
      cv_.notify_all();
    };
  }
  Exited wait_for_exit() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return exit_.has_value(); });
    return *exit_;
  }
  std::vector<std::string> out() {
    std::lock_guard lock(mutex_);
    return out_;
  }
  std::vector<std::string> err() {
    std::lock_guard lock(mutex_);
    return err_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> out_, err_;
  std::optional<Exited> exit_;
};

// The vendor's small fixture whose Java runtime starts the stand-in game.
inline tess::test::VendorFixture stand_in_fixture(const std::filesystem::path& classes) {
  tess::test::VendorFixture fixture = tess::test::VendorFixture::small();
  for (tess::test::FixtureRuntimeEntry& entry : fixture.runtime) {
    if (entry.path == "bin/java") entry.content = tess::test::stand_in_java_script(classes);
  }
  return fixture;
}

// The services are declared first so they outlive the launcher's connections; `net` goes away when a test
// takes the network down.
struct PlayRig {
  std::optional<tess::test::FakeNetwork> net;
  tess::test::FakeMicrosoft microsoft;
  tess::test::TempDir dir;
  std::filesystem::path data = dir / "Données du joueur" / "TessLauncher";
  std::shared_ptr<accounts::SecretsStore> secrets =
      std::make_shared<accounts::SecretsStore>(fs::secrets_file(data), std::make_unique<accounts::testing::FixedKey>());
  std::unique_ptr<launcher::Launcher> launcher;
  modes::GameMode mode;
  accounts::Account offline{accounts::AccountKind::Offline, "Joueur",
                            json::Uuid::parse("01234567-89ab-cdef-0123-456789abcdef").value()};

  explicit PlayRig(const std::filesystem::path& classes) : net(std::in_place, stand_in_fixture(classes)) {
    launcher::LauncherSettings settings;
    settings.endpoints = net->endpoints();
    settings.endpoints.microsoft = microsoft.endpoints().microsoft;
    settings.client.proxy = {};
    settings.client.retry_base_delay = std::chrono::milliseconds(1);
    launcher = launcher::build_launcher(data, secrets, settings);
    mode = net->mode();
  }

  std::filesystem::path instance() const { return data / "instances" / mode.id; }

  // The stand-in's script for the next start.
  void script(std::initializer_list<std::string> lines) const {
    std::filesystem::create_directories(instance());
    std::ofstream out(instance() / "stand-in.script", std::ios::binary);
    for (const auto& l : lines) out << l << "\n";
  }

  // Every request any fake has answered so far.
  std::size_t requests() {
    std::size_t n = microsoft.server().total_count();
    if (net) n += net->server().total_count() + net->modrinth().api().total_count() + net->modrinth().files().total_count();
    return n;
  }

  void take_network_down() { net.reset(); }

  Result<std::unique_ptr<TrackedGame>> play(install::test::ProgressLog& progress, GameLog& game,
                                            const accounts::Account& account) {
    return play_mode(*launcher, mode, account, 256, progress.sink(), game.sink());
  }
  Result<std::unique_ptr<TrackedGame>> play(install::test::ProgressLog& progress, GameLog& game) {
    return play(progress, game, offline);
  }

  // A play that must start the game; the game is then registered as the shell does and runs to its end.
  Exited play_to_the_end(install::test::ProgressLog& progress, GameLog& game) {
    auto started = play(progress, game);
    if (!started) {
      ADD_FAILURE() << core_error_display(started.error());
      return Exited{};
    }
    (*started)->open_gate();
    return game.wait_for_exit();
  }
};

}  // namespace tess::launch::test
