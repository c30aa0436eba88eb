#pragma once
// Every service an install talks to, on loopback and together: the game vendor (version, Java runtime,
// libraries, assets), the Fabric metadata service with its Maven repository, Modrinth (the network's
// modpack, a player mod, and the files the pack names) and the launcher service that serves the mode's
// client mod. One fixture mode exercises every stage of the install pipeline; its pack release can be
// replaced and Modrinth taken down, as tests need.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "endpoints/endpoints.hpp"
#include "modes/records.hpp"
#include "support/fake_fabric.hpp"
#include "support/fake_http.hpp"
#include "support/fake_modrinth.hpp"
#include "support/fake_vendor.hpp"

namespace tess::test {

// One file of a modpack release: its path in the instance and its content, served at a Modrinth CDN
// address of `project` (empty: an address outside the CDN, whose project is unknown).
struct PackMod {
  std::string path;
  std::string project;
  std::string content;
};

struct PackRelease {
  std::string version_id;
  std::string version_number;
  std::string date_published;
  std::vector<PackMod> files;
  std::vector<std::pair<std::string, std::string>> overrides;  // path under overrides/, content
};

class FakeNetwork {
 public:
  // The vendor's small fixture (with a vanilla asm jar the loader replaces), the Fabric fake's loader
  // profile, pack release 1.0.0, the player mod "PlAyEr01" at version "pv1", and the client mod.
  explicit FakeNetwork(VendorFixture fixture = VendorFixture::small());

  static constexpr std::string_view kModeId = "survie";
  static constexpr std::string_view kLoaderVersion = FakeFabric::kLoaderVersion;
  static constexpr std::string_view kPlayerProject = "PlAyEr01";
  static constexpr std::string_view kPlayerVersion = "pv1";
  static constexpr std::string_view kPlayerFile = "player-mod-1.0.jar";
  static constexpr std::string_view kClientModPath = "/v1/mods/tessaly-client-1.0.jar";

  endpoints::Endpoints endpoints() const;
  // The fixture mode: its game version, and its client mod from the launcher service.
  modes::GameMode mode() const;
  // mods.json of the fixture mode pinning the player mod (enabled or not).
  std::string player_mods_json(bool enabled = true) const;

  FakeHttpServer& server() { return server_; }
  FakeVendor& vendor() { return vendor_; }
  FakeFabric& fabric() { return fabric_; }
  FakeModrinth& modrinth() { return *modrinth_; }

  const PackRelease& first_release() const { return first_release_; }
  // Publishes a newer release of the network's pack; the next install takes it.
  void publish_pack(const PackRelease& release);
  // Modrinth stops answering: its API and file host go away.
  void take_modrinth_down();

  // Requests that fetch a file (not a document): what a warm install must not make.
  std::size_t file_requests() const;

 private:
  std::string pack_archive(const PackRelease& release);

  FakeHttpServer server_;
  FakeVendor vendor_;
  FakeFabric fabric_;
  std::unique_ptr<FakeModrinth> modrinth_;
  PackRelease first_release_;
  std::string modrinth_base_;
};

}  // namespace tess::test
