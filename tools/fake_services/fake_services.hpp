#pragma once
// Every service the launcher talks to, on loopback, in one process: the game vendor (versions, libraries,
// assets, a Java runtime whose bin/java starts the stand-in game), Fabric, Modrinth (search, projects,
// versions, files, the network's modpack), the launcher service (a signed mode catalog with its art, the
// client mod, the release description and a signed release), the network's web API (recent news, feed, player
// counts, the account link), the Microsoft device-code sign-in with Xbox, XSTS and the game services, the
// session server and Discord's invite count. It writes the endpoints file that a launcher built with the
// test hooks reads ("--test-endpoints=FILE"), with keys made for this run, and answers a control server
// that tests use to look at what was asked and to change what is served.
//
// Control (plain HTTP on loopback):
//   GET  /requests          every request each fake answered: [{"service", "method", "target"}], in order per
//                           service ("network", "modrinth", "modrinth-files", "microsoft")
//   GET  /install-files     the vendor's files of a complete install: [{"path", "sha1"}], paths under the
//                           data folder
//   GET  /game-tokens       the game access tokens handed out by the Microsoft chain, oldest first
//   POST /slow              from now on the vendor, Fabric, the launcher service and the pack's files answer
//                           in pieces of 1 KiB, one a second
//   POST /slow-mods         from now on Modrinth's file host answers in pieces of 1 KiB, one a second
//   POST /refuse-version-file
//                           from now on the game version's file answers 404, as a vendor that withdrew it
//   POST /drip-modrinth     from now on Modrinth's API sends every reply one byte every 20 s: a peer that
//                           trickles, never silent long enough for a silence limit
//   POST /release?version=V&signature=good|bad
//                           offers the release file as version V, with its signature or one over other bytes

#include <filesystem>
#include <optional>
#include <string>

#include "support/fake_catalog.hpp"
#include "support/fake_http.hpp"
#include "support/fake_microsoft.hpp"
#include "support/fake_network.hpp"
#include "support/fake_web_api.hpp"
#include "support/release_signer.hpp"

namespace tess::fake {

struct FakeServicesOptions {
  std::filesystem::path state;    // the stand-in game's classes, its script and the endpoints file
  std::filesystem::path release;  // the launcher build that `/release` offers; empty: none
};

class FakeServices {
 public:
  explicit FakeServices(const FakeServicesOptions& options);

  const std::filesystem::path& endpoints_file() const { return endpoints_file_; }
  std::string control_url() const { return control_.base_url(); }

 private:
  void serve_catalog();
  void serve_mods();
  void publish_release(const std::string& version, bool genuine);
  std::string endpoints_text();
  void serve_control();

  std::filesystem::path state_;
  std::string release_;  // the offered build's bytes
  test::FakeNetwork network_;
  test::FakeMicrosoft microsoft_;
  test::FakeWebApi web_;
  test::CatalogSigner catalog_signer_;
  test::ReleaseSigner release_signer_;
  std::filesystem::path endpoints_file_;
  test::FakeHttpServer control_;  // last: it answers with everything above
};

}  // namespace tess::fake
