#pragma once
// What the mods tests share: the Modrinth and Fabric fakes on loopback, a data folder, and a launcher state
// that reaches them with a client that ignores the machine's proxies and waits out a 429 in milliseconds.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "launcher/launcher.hpp"
#include "mods/modrinth.hpp"
#include "support/fake_fabric.hpp"
#include "support/fake_http.hpp"
#include "support/fake_modrinth.hpp"
#include "support/fake_vendor.hpp"
#include "support/temp_dir.hpp"

namespace tess::mods::test {

struct ModsRig {
  tess::test::FakeModrinth modrinth;
  tess::test::FakeHttpServer server;
  tess::test::FakeFabric fabric{server};
  tess::test::TempDir dir;
  std::filesystem::path data = dir / "TessLauncher";
  std::unique_ptr<launcher::Launcher> launcher = make_launcher();

  ModrinthClient client() {
    ModrinthClient c = modrinth_client(*launcher);
    c.retry_after_unit = std::chrono::milliseconds(1);
    return c;
  }

 private:
  std::unique_ptr<launcher::Launcher> make_launcher() {
    launcher::LauncherSettings settings;
    settings.endpoints = endpoints::build_endpoints(endpoints::Hosts::all_at(server.base_url()));
    settings.endpoints.modrinth_api_base = modrinth.api_base();
    settings.endpoints.fabric_meta_base = fabric.meta_base();
    settings.client.proxy = {};
    settings.client.retry_base_delay = std::chrono::milliseconds(1);
    return launcher::build_launcher(data, nullptr, settings);
  }
};

inline std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const std::filesystem::path& file, std::string_view bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

inline std::string real_document(std::string_view relative) {
  return read_file(std::filesystem::path(TESS_FIXTURES_DIR) / relative);
}

}  // namespace tess::mods::test
