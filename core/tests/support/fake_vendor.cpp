#include "support/fake_vendor.hpp"

#include <fmt/format.h>

#include <cstring>
#include <utility>

#include "net/hash.hpp"

namespace tess::test {

namespace {

std::string quote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// "{"sha1": ..., "size": ..., "url": ...}" in the vendor's key order and spacing.
std::string download_info(std::string_view sha1, std::size_t size, std::string_view url) {
  return fmt::format(R"({{"sha1": {}, "size": {}, "url": {}}})", quote(sha1), size, quote(url));
}

std::string file_name_of(std::string_view path) {
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += ", ";
    out += p;
  }
  return out;
}

constexpr std::string_view kGameArguments =
    R"(["--username", "${auth_player_name}", "--version", "${version_name}", "--gameDir", "${game_directory}", )"
    R"("--assetsDir", "${assets_root}", "--assetIndex", "${assets_index_name}", "--uuid", "${auth_uuid}", )"
    R"("--accessToken", "${auth_access_token}", "--userType", "${user_type}", "--versionType", "${version_type}", )"
    R"({"rules": [{"action": "allow", "features": {"is_demo_user": true}}], "value": "--demo"}, )"
    R"({"rules": [{"action": "allow", "features": {"has_custom_resolution": true}}], )"
    R"("value": ["--width", "${resolution_width}", "--height", "${resolution_height}"]}, )"
    R"({"rules": [{"action": "allow", "features": {"is_quick_play_multiplayer": true}}], )"
    R"("value": ["--quickPlayMultiplayer", "${quickPlayMultiplayer}"]}])";

constexpr std::string_view kJvmArguments =
    R"([{"rules": [{"action": "allow", "os": {"name": "osx"}}], "value": ["-XstartOnFirstThread"]}, )"
    R"({"rules": [{"action": "allow", "os": {"name": "windows"}}], )"
    R"("value": "-XX:HeapDumpPath=MojangTricksIntelDriversForPerformance_javaw.exe_minecraft.exe.heapdump"}, )"
    R"({"rules": [{"action": "allow", "os": {"arch": "x86"}}], "value": "-Xss1M"}, )"
    R"("-Djava.library.path=${natives_directory}", "-Dminecraft.launcher.brand=${launcher_name}", )"
    R"("-Dminecraft.launcher.version=${launcher_version}", "-cp", "${classpath}"])";

}  // namespace

std::string synthetic_bytes(std::uint64_t seed, std::size_t size) {
  std::string out(size, '\0');
  std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
  for (std::size_t at = 0; at < size; at += 8) {
    // splitmix64: fast, and different seeds give unrelated bytes
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    std::memcpy(out.data() + at, &z, std::min<std::size_t>(8, size - at));
  }
  return out;
}

std::string sha1_hex(std::string_view bytes) {
  net::Sha1 sha1;
  sha1.update(bytes);
  return sha1.hex_digest();
}

VendorFixture VendorFixture::small() {
  VendorFixture f;
  f.libraries = {
      {"com.example:core:1.0", "com/example/core/1.0/core-1.0.jar", "", 12'000},
      {"com.example:util:2.3", "com/example/util/2.3/util-2.3.jar", "", 5'000},
      {"org.lwjgl:lwjgl:3.3.3", "org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3.jar", "", 8'000},
      {"org.lwjgl:lwjgl:3.3.3:natives-linux", "org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-linux.jar",
       R"([{"action": "allow", "os": {"name": "linux"}}])", 9'000},
      {"org.lwjgl:lwjgl:3.3.3:natives-windows", "org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-windows.jar",
       R"([{"action": "allow", "os": {"name": "windows"}}])", 9'500, false},
      {"ca.weblite:java-objc-bridge:1.1", "ca/weblite/java-objc-bridge/1.1/java-objc-bridge-1.1.jar",
       R"([{"action": "allow", "os": {"name": "osx"}}])", 3'000, false},
      {"com.example:everywhere-but-osx:1.0", "com/example/everywhere-but-osx/1.0/everywhere-but-osx-1.0.jar",
       R"([{"action": "allow"}, {"action": "disallow", "os": {"name": "osx"}}])", 2'000},
      {"com.example:no-artifact:1.0", "", "", 0, false},
  };
  using K = FixtureRuntimeEntry::Kind;
  f.runtime = {
      {"bin", K::Directory, false, "", "", 0},
      {"bin/java", K::File, true, "", "#!/bin/sh\necho tiny java\n", 0},
      {"bin/jrunscript", K::File, true, "", "", 3'000},
      {"bin/ControlPanel", K::Link, false, "jrunscript", "", 0},
      {"lib", K::Directory, false, "", "", 0},
      {"lib/server", K::Directory, false, "", "", 0},
      {"lib/libjsig.so", K::File, false, "", "", 1'500},
      {"lib/server/libjvm.so", K::File, false, "", "", 20'000},
      {"lib/server/libjsig.so", K::Link, false, "../libjsig.so", "", 0},
      {"legal", K::Directory, false, "", "", 0},
      {"legal/LICENSE", K::File, false, "", "", 700},
      {"release", K::File, false, "", "JAVA_VERSION=\"21.0.3\"\n", 0},
  };
  return f;
}

VendorFixture VendorFixture::synthetic(std::size_t assets, std::size_t asset_size, std::size_t libraries,
                                       std::size_t library_size) {
  VendorFixture f = small();
  f.asset_count = assets;
  f.asset_size = asset_size;
  f.libraries.clear();
  for (std::size_t i = 0; i < libraries; ++i) {
    f.libraries.push_back({fmt::format("com.example.bench:lib{}:1.0", i),
                           fmt::format("com/example/bench/lib{0}/1.0/lib{0}-1.0.jar", i), "",
                           library_size / 2 + (i * 7919) % library_size});
  }
  f.client_size = 25 * 1024 * 1024;
  return f;
}

struct FakeVendor::Blob {
  std::uint64_t seed;
  std::size_t size;
  std::string content;  // used when not empty
};

FakeVendor::FakeVendor(FakeHttpServer& server, VendorFixture fixture)
    : server_(server), fixture_(std::move(fixture)), next_seed_(fixture_.seed * 1'000'003) {
  build_runtime();
  build_assets();
  build_version();
  serve_documents();
}

endpoints::MojangEndpoints FakeVendor::endpoints() const {
  return endpoints::build_endpoints(endpoints::Hosts::all_at(server_.base_url())).mojang;
}

std::string FakeVendor::add_blob(std::string path, std::uint64_t seed, std::size_t size, std::string content) {
  const std::string body = content.empty() ? synthetic_bytes(seed, size) : content;
  const std::string sha1 = sha1_hex(body);
  blobs_[path] = std::make_shared<const Blob>(Blob{seed, size, std::move(content)});
  serve_blob(path);
  return sha1;
}

void FakeVendor::serve_blob(const std::string& path) {
  server_.serve_with(path, [blob = blobs_.at(path)](const RecordedRequest&) {
    return Reply::ok(blob->content.empty() ? synthetic_bytes(blob->seed, blob->size) : blob->content);
  });
}

void FakeVendor::fail_with(const std::string& path, Reply reply) { server_.serve(path, std::move(reply)); }

void FakeVendor::restore(const std::string& path) { serve_blob(path); }

void FakeVendor::build_runtime() {
  const std::filesystem::path root = std::filesystem::path("shared") / "java" / fixture_.java_component;
  std::vector<std::string> entries;
  for (const FixtureRuntimeEntry& e : fixture_.runtime) {
    using K = FixtureRuntimeEntry::Kind;
    if (e.kind == K::Directory) {
      entries.push_back(fmt::format(R"({}: {{"type": "directory"}})", quote(e.path)));
    } else if (e.kind == K::Link) {
      entries.push_back(fmt::format(R"({}: {{"target": {}, "type": "link"}})", quote(e.path), quote(e.target)));
      links_.push_back({root / e.path, e.target});
    } else {
      const std::uint64_t seed = next_seed_++;
      const std::size_t size = e.content.empty() ? e.size : e.content.size();
      // The object's URL is named by its SHA-1, so it is known only once the bytes are.
      const std::string body = e.content.empty() ? synthetic_bytes(seed, size) : e.content;
      const std::string sha1 = sha1_hex(body);
      const std::string url_path = fmt::format("/v1/objects/{}/{}", sha1, file_name_of(e.path));
      add_blob(url_path, seed, size, e.content);
      // The compressed form is listed as the vendor does; the launcher never asks for it.
      entries.push_back(fmt::format(
          R"({}: {{"downloads": {{"lzma": {}, "raw": {}}}, "executable": {}, "type": "file"}})", quote(e.path),
          download_info(sha1_hex(body + "lzma"), size / 2 + 1, server_.url("/v1/objects/0000/lzma")),
          download_info(sha1, size, server_.url(url_path)), e.executable ? "true" : "false"));
      files_.push_back({root / e.path, sha1, e.executable});
    }
  }
  runtime_manifest_json_ = fmt::format(R"({{"files": {{{}}}}})", join(entries));
  const std::string manifest_sha1 = sha1_hex(runtime_manifest_json_);
  const std::string manifest_path = fmt::format("/v1/packages/{}/manifest.json", manifest_sha1);
  server_.serve(manifest_path, Reply::json(runtime_manifest_json_));
  files_.push_back({std::filesystem::path("shared") / "java" / "manifests" / (fixture_.java_component + ".json"),
                    manifest_sha1, false});
  files_.push_back({root / ".version", sha1_hex(fixture_.java_build), false});

  const std::string build = fmt::format(
      R"([{{"availability": {{"group": 8677, "progress": 100}}, "manifest": {}, )"
      R"("version": {{"name": {}, "released": "2024-04-23T09:41:16+00:00"}}}}])",
      download_info(manifest_sha1, runtime_manifest_json_.size(), server_.url(manifest_path)),
      quote(fixture_.java_build));
  std::vector<std::string> platforms = {R"("gamecore": {"java-runtime-delta": [], "jre-legacy": []})"};
  for (const std::string& key : fixture_.runtime_platforms) {
    platforms.push_back(fmt::format(R"({}: {{"java-runtime-alpha": [], {}: {}, "jre-legacy": []}})", quote(key),
                                    quote(fixture_.java_component), build));
  }
  server_.serve(std::string(kRuntimeIndexPath), Reply::json(fmt::format("{{{}}}", join(platforms))));
}

void FakeVendor::build_assets() {
  const std::filesystem::path objects = std::filesystem::path("shared") / "assets" / "objects";
  std::vector<std::string> entries;
  for (std::size_t i = 0; i < fixture_.asset_count; ++i) {
    const std::uint64_t seed = next_seed_++;
    const std::size_t size = fixture_.asset_size / 2 + (i * 7919) % (fixture_.asset_size + 1);
    const std::string sha1 = sha1_hex(synthetic_bytes(seed, size));
    add_blob(fmt::format("/{}/{}", sha1.substr(0, 2), sha1), seed, size, "");
    asset_hashes_.push_back(sha1);
    files_.push_back({objects / sha1.substr(0, 2) / sha1, sha1, false});
    entries.push_back(fmt::format(R"("minecraft/sounds/fixture/sound{}.ogg": {{"hash": {}, "size": {}}})", i,
                                  quote(sha1), size));
  }
  // Identical assets under two names are one object.
  if (!asset_hashes_.empty()) {
    entries.push_back(fmt::format(R"("minecraft/sounds/fixture/copy.ogg": {{"hash": {}, "size": {}}})",
                                  quote(asset_hashes_.front()), fixture_.asset_size / 2));
  }
  asset_index_json_ = fmt::format(R"({{"objects": {{{}}}}})", join(entries));
}

void FakeVendor::build_version() {
  const std::filesystem::path shared = "shared";
  std::vector<std::string> libraries;
  for (const FixtureLibrary& lib : fixture_.libraries) {
    std::vector<std::string> members;
    if (!lib.path.empty()) {
      const std::string url_path = "/libraries/" + lib.path;
      const std::string sha1 = add_blob(url_path, next_seed_++, lib.size, "");
      members.push_back(fmt::format(R"("downloads": {{"artifact": {{"path": {}, "sha1": {}, "size": {}, "url": {}}}}})",
                                    quote(lib.path), quote(sha1), lib.size, quote(server_.url(url_path))));
      if (lib.on_linux) files_.push_back({shared / "libraries" / lib.path, sha1, false});
    }
    members.push_back(fmt::format(R"("name": {})", quote(lib.name)));
    if (!lib.rules_json.empty()) members.push_back(fmt::format(R"("rules": {})", lib.rules_json));
    libraries.push_back(fmt::format("{{{}}}", join(members)));
  }
  libraries_json_ = fmt::format("[{}]", join(libraries));

  const std::string client_sha1 =
      add_blob(client_jar_path(), next_seed_++, fixture_.client_size, "");
  const std::filesystem::path version_dir = shared / "versions" / fixture_.version;
  files_.push_back({version_dir / (fixture_.version + ".jar"), client_sha1, false});

  if (fixture_.logging) {
    const std::string config = R"(<?xml version="1.0" encoding="UTF-8"?><Configuration status="WARN"/>)";
    const std::string config_sha1 = add_blob("/v1/objects/logging/client-1.12.xml", 0, 0, config);
    files_.push_back({shared / "versions" / "log-configs" / "client-1.12.xml", config_sha1, false});
    logging_json_ = fmt::format(
        R"(, "logging": {{"client": {{"argument": "-Dlog4j.configurationFile=${{path}}", "file": {{"id": )"
        R"("client-1.12.xml", "sha1": {}, "size": {}, "url": {}}}, "type": "log4j2-xml"}}}})",
        quote(config_sha1), config.size(), quote(server_.url("/v1/objects/logging/client-1.12.xml")));
  }

  client_sha1_ = client_sha1;
  const std::filesystem::path indexes = shared / "assets" / "indexes";
  files_.push_back({indexes / (fixture_.asset_index_id + ".json"), "", false});
  files_.push_back({indexes / (fixture_.asset_index_id + ".complete"), "", false});
  files_.push_back({version_dir / (fixture_.version + ".json"), "", false});
  compose_version_json();
}

void FakeVendor::compose_version_json() {
  const std::string index_sha1 = sha1_hex(asset_index_json_);
  version_json_ = fmt::format(
      R"({{"arguments": {{"game": {}, "jvm": {}}}, )"
      R"("assetIndex": {{"id": {}, "sha1": {}, "size": {}, "totalSize": {}, "url": {}}}, "assets": {}, )"
      R"("complianceLevel": 1, "downloads": {{"client": {}, "client_mappings": {}, "server": {}}}, "id": {}, )"
      R"("javaVersion": {{"component": {}, "majorVersion": 21}}, "libraries": {}{}, )"
      R"("mainClass": "net.minecraft.client.main.Main", "minimumLauncherVersion": 21, )"
      R"("releaseTime": "2024-08-08T12:24:45+00:00", "time": "2024-08-08T12:24:45+00:00", "type": "release"}})",
      kGameArguments, kJvmArguments, quote(fixture_.asset_index_id), quote(index_sha1), asset_index_json_.size(),
      asset_index_json_.size() + fixture_.asset_count * fixture_.asset_size, quote(server_.url(asset_index_path())),
      quote(fixture_.asset_index_id),
      download_info(client_sha1_, fixture_.client_size, server_.url(client_jar_path())),
      download_info(sha1_hex("mappings"), 1, server_.url("/v1/objects/mappings/client.txt")),
      download_info(sha1_hex("server"), 1, server_.url("/v1/objects/server/server.jar")), quote(fixture_.version),
      quote(fixture_.java_component), libraries_json_, logging_json_);
  set_expected_sha1(std::filesystem::path("shared") / "assets" / "indexes" / (fixture_.asset_index_id + ".json"),
                    index_sha1);
  set_expected_sha1(
      std::filesystem::path("shared") / "assets" / "indexes" / (fixture_.asset_index_id + ".complete"),
      sha1_hex(index_sha1));
  set_expected_sha1(std::filesystem::path("shared") / "versions" / fixture_.version / (fixture_.version + ".json"),
                    sha1_hex(version_json_));
}

void FakeVendor::set_expected_sha1(const std::filesystem::path& relative, const std::string& sha1) {
  for (ExpectedFile& f : files_) {
    if (f.relative == relative) f.sha1 = sha1;
  }
}

std::string FakeVendor::version_json_path() const {
  return fmt::format("/v1/packages/{}/{}.json", sha1_hex(version_json_), fixture_.version);
}

std::string FakeVendor::asset_index_path() const {
  return fmt::format("/v1/packages/{}/{}.json", sha1_hex(asset_index_json_), fixture_.asset_index_id);
}

std::string FakeVendor::asset_object_path(std::size_t i) const {
  const std::string& hash = asset_hashes_.at(i);
  return fmt::format("/{}/{}", hash.substr(0, 2), hash);
}

std::string FakeVendor::library_path(std::size_t i) const { return "/libraries/" + fixture_.libraries.at(i).path; }

std::string FakeVendor::client_jar_path() const { return "/v1/objects/client/client.jar"; }

void FakeVendor::serve_documents() {
  server_.serve(asset_index_path(), Reply::json(asset_index_json_));
  server_.serve(version_json_path(), Reply::json(version_json_));
  const std::string entry = fmt::format(
      R"({{"id": {}, "type": "release", "url": {}, "time": "2024-08-08T12:40:52+00:00", )"
      R"("releaseTime": "2024-08-08T12:24:45+00:00", "sha1": {}, "complianceLevel": 1}})",
      quote(fixture_.version), quote(server_.url(version_json_path())), quote(sha1_hex(version_json_)));
  // A later candidate and an old version around it, as in the real list, so only an exact match finds it.
  const std::string candidate = fmt::format(
      R"({{"id": {}, "type": "snapshot", "url": {}, "time": "2024-08-08T12:09:28+00:00", )"
      R"("releaseTime": "2024-08-07T14:29:18+00:00", "sha1": "55e14a678982bee4be0ab149f831af572e3afaed", )"
      R"("complianceLevel": 1}})",
      quote(fixture_.version + "-rc1"), quote(server_.url("/v1/packages/none/candidate.json")));
  const std::string old = R"({"id": "a1.2.6", "type": "old_alpha", "url": "https://example.invalid/a1.2.6.json", )"
                          R"("time": "2022-03-10T09:51:38+00:00", "releaseTime": "2010-06-30T22:00:00+00:00", )"
                          R"("sha1": "a0f7c6c4ea1c6a7c10a7a3a9c1a0d3f0f4c3c9b1", "complianceLevel": 0})";
  server_.serve(std::string(kManifestPath),
                Reply::json(fmt::format(R"({{"latest": {{"release": {0}, "snapshot": {0}}}, "versions": [{1}, {2}, {3}]}})",
                                        quote(fixture_.version), candidate, entry, old)));
}

void FakeVendor::replace_version_json(std::string body) {
  version_json_ = std::move(body);
  set_expected_sha1(std::filesystem::path("shared") / "versions" / fixture_.version / (fixture_.version + ".json"),
                    sha1_hex(version_json_));
  serve_documents();
}

void FakeVendor::replace_asset_index_json(std::string body) {
  asset_index_json_ = std::move(body);
  compose_version_json();
  serve_documents();
}

std::size_t FakeVendor::file_requests() const {
  std::size_t n = 0;
  for (const RecordedRequest& r : server_.all_requests()) {
    if (r.path != kManifestPath && r.path != kRuntimeIndexPath) ++n;
  }
  return n;
}

}  // namespace tess::test
