#include "support/fake_network.hpp"

#include <fmt/format.h>

#include "mods/modpack.hpp"

namespace tess::test {

namespace {

constexpr std::string_view kGameVersion = "1.21.1";

std::string json_text(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

FakeNetwork::FakeNetwork(VendorFixture fixture)
    : vendor_(server_,
              [&] {
                // A vanilla asm jar that the loader's newer one takes the place of on the class path.
                fixture.libraries.push_back({"org.ow2.asm:asm:9.6", "org/ow2/asm/asm/9.6/asm-9.6.jar", "", 2'500});
                return std::move(fixture);
              }()),
      fabric_(server_),
      modrinth_(std::make_unique<FakeModrinth>()),
      modrinth_base_(modrinth_->api_base()) {
  server_.serve(std::string(kClientModPath), Reply::ok(synthetic_bytes(904, 7'000)));
  first_release_ = PackRelease{"pk100",
                               "1.0.0",
                               "2024-06-01T00:00:00Z",
                               {{"mods/lithium.jar", "gvQqBUqZ", synthetic_bytes(905, 5'000)},
                                {"mods/sodium.jar", "AANobbMI", synthetic_bytes(906, 4'500)},
                                {"config/from-cdn.txt", "", "plain text\n"}},
                               {{"config/tessaly.properties", "hud=on\n"}}};
  publish_pack(first_release_);
  modrinth_->add_version({std::string(kPlayerProject), std::string(kPlayerVersion), "1.0.0", "release",
                          "2024-05-01T00:00:00Z", {std::string(kGameVersion)}, {"fabric"},
                          std::string(kPlayerFile), synthetic_bytes(907, 3'500)});
}

std::string FakeNetwork::pack_archive(const PackRelease& release) {
  std::string files;
  for (const PackMod& mod : release.files) {
    const std::string name = std::filesystem::path(mod.path).filename().string();
    const std::string url_path = mod.project.empty()
                                     ? fmt::format("/cdn/{}/{}", release.version_id, name)
                                     : fmt::format("/data/{}/versions/{}/{}", mod.project, release.version_id, name);
    server_.serve(url_path, Reply::ok(mod.content));
    if (!files.empty()) files += ",";
    files += fmt::format(
        R"({{"path":{},"hashes":{{"sha1":"{}","sha512":"{}"}},"env":{{"client":"required","server":"optional"}},)"
        R"("downloads":[{}],"fileSize":{}}})",
        json_text(mod.path), sha1_hex(mod.content), std::string(128, '0'), json_text(server_.url(url_path)),
        mod.content.size());
  }
  // A server-only file the client leaves out.
  files += fmt::format(
      R"(,{{"path":"mods/server-only.jar","hashes":{{"sha1":"{}","sha512":"{}"}},)"
      R"("env":{{"client":"unsupported","server":"required"}},"downloads":["{}"]}})",
      std::string(40, '0'), std::string(128, '0'), server_.url("/data/SeRvEr01/versions/x/server-only.jar"));
  const std::string index = fmt::format(
      R"({{"formatVersion":1,"game":"minecraft","versionId":{},"name":"Tessaly","summary":"",)"
      R"("dependencies":{{"minecraft":"{}","fabric-loader":"{}"}},"files":[{}]}})",
      json_text(release.version_number), kGameVersion, kLoaderVersion, files);
  std::vector<std::pair<std::string, std::string>> entries = {{"modrinth.index.json", index}};
  for (const auto& [path, content] : release.overrides) entries.emplace_back("overrides/" + path, content);
  return zip_bytes(entries);
}

void FakeNetwork::publish_pack(const PackRelease& release) {
  modrinth_->add_version({std::string(mods::modpack_project_id()), release.version_id, release.version_number,
                          "release", release.date_published, {std::string(kGameVersion)}, {"fabric"},
                          "Tessaly-" + release.version_number + ".mrpack", pack_archive(release)});
}

void FakeNetwork::take_modrinth_down() { modrinth_.reset(); }

endpoints::Endpoints FakeNetwork::endpoints() const {
  endpoints::Endpoints e = endpoints::build_endpoints(endpoints::Hosts::all_at(server_.base_url()));
  e.mojang = vendor_.endpoints();
  e.modrinth_api_base = modrinth_base_;
  e.fabric_meta_base = fabric_.meta_base();
  return e;
}

modes::GameMode FakeNetwork::mode() const {
  modes::GameMode mode;
  mode.id = std::string(kModeId);
  mode.name = "Survie";
  mode.minecraft = std::string(kGameVersion);
  mode.server = {"play.tessaly.invalid", 25565};
  const std::string client = synthetic_bytes(904, 7'000);
  mode.client_mod = modes::ClientMod{server_.url(kClientModPath), sha1_hex(client), client.size()};
  return mode;
}

std::string FakeNetwork::player_mods_json(bool enabled) const {
  return fmt::format(R"({{"schema":1,"mods":[{{"project":"{}","slug":"player-mod","version":"{}",)"
                     R"("enabled":{},"explicit":true}}]}})",
                     kPlayerProject, kPlayerVersion, enabled);
}

std::size_t FakeNetwork::file_requests() const {
  std::size_t n = modrinth_ ? modrinth_->files().total_count() : 0;
  for (const RecordedRequest& r : server_.all_requests()) {
    if (r.path != FakeVendor::kManifestPath && r.path != FakeVendor::kRuntimeIndexPath && r.path != fabric_.profile_path()) {
      ++n;
    }
  }
  return n;
}

}  // namespace tess::test
