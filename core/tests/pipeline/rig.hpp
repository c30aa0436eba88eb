#pragma once
// What the pipeline tests share: every service on loopback, a launcher state built on them over an empty
// data folder, and looks at the instance an install left.

#include <filesystem>
#include <memory>
#include <string>

#include "fs/data_dir.hpp"
#include "install/support.hpp"
#include "launcher/launcher.hpp"
#include "mods/mods_files.hpp"
#include "pipeline/pipeline.hpp"
#include "support/fake_network.hpp"

namespace tess::pipeline::test {

// Plenty of room: the free-space check passes whatever the machine's disk.
inline std::optional<std::uint64_t> roomy_volume(const std::filesystem::path&) {
  return std::uint64_t{100} * 1024 * 1024 * 1024;
}

// The services are declared first so they outlive the launcher's connections.
struct NetworkRig {
  tess::test::FakeNetwork net;
  tess::test::TempDir dir;
  std::filesystem::path data = dir / "TessLauncher";
  std::unique_ptr<launcher::Launcher> launcher = build();
  modes::GameMode mode = net.mode();

  explicit NetworkRig(tess::test::VendorFixture fixture = tess::test::VendorFixture::small())
      : net(std::move(fixture)) {}

  std::unique_ptr<launcher::Launcher> build() {
    launcher::LauncherSettings settings;
    settings.endpoints = net.endpoints();
    settings.client.proxy = {};
    settings.client.retry_base_delay = std::chrono::milliseconds(1);
    return launcher::build_launcher(data, nullptr, settings);
  }

  Result<install::PreparedVersion> install(install::test::ProgressLog& log) {
    return install_instance(*launcher, mode, log.sink(), roomy_volume);
  }
  Result<install::PreparedVersion> install() {
    install::test::ProgressLog log;
    return install(log);
  }

  std::filesystem::path instance() const { return data / "instances" / mode.id; }
  std::optional<mods::ModsLock> lock() const {
    auto lock = mods::load_mods_lock(instance() / "mods.lock.json");
    return lock ? *lock : std::nullopt;
  }
  void write_player_mods(bool enabled = true) const {
    std::filesystem::create_directories(instance());
    std::ofstream(instance() / "mods.json") << net.player_mods_json(enabled);
  }
};

}  // namespace tess::pipeline::test
