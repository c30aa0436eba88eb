#include "support/fake_fabric.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "json/json.hpp"
#include "support/fake_vendor.hpp"

namespace tess::test {

namespace {

constexpr std::string_view kMeta = "/fabric-meta";
constexpr std::string_view kMaven = "/maven/";

// "group/as/folders/artifact/version/artifact-version.jar" of a three-part coordinate.
std::string jar_path(std::string_view coordinate) {
  std::vector<std::string> parts;
  std::stringstream in{std::string(coordinate)};
  for (std::string part; std::getline(in, part, ':');) parts.push_back(part);
  if (parts.size() != 3) throw std::runtime_error("unexpected coordinate " + std::string(coordinate));
  std::string group = parts[0];
  std::replace(group.begin(), group.end(), '.', '/');
  return fmt::format("{}/{}/{}/{}-{}.jar", group, parts[1], parts[2], parts[1], parts[2]);
}

}  // namespace

FakeFabric::FakeFabric(FakeHttpServer& server) : server_(server) {
  std::ifstream in(std::string(TESS_FIXTURES_DIR) + "/fabric/profile_fabric-loader-0.16.9-1.21.1.json", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  auto profile = json::read_bytes<json::Value>(text.str());
  if (!profile) throw std::runtime_error("Fabric profile fixture does not parse");
  auto& libraries = *(*profile)["libraries"].if_array();
  for (std::size_t i = 0; i < libraries.size(); ++i) {
    json::Value& library = libraries[i];
    Library lib;
    lib.name = *library.find("name")->if_string();
    const std::string relative = jar_path(lib.name);
    lib.relative = relative;
    lib.path = fmt::format("{}{}", kMaven, relative);
    lib.content = synthetic_bytes(700 + i, 2000 + 97 * i);
    lib.sha1_in_profile = library.find("sha1") != nullptr;
    library["url"] = server_.url(kMaven);
    if (lib.sha1_in_profile) {
      library["sha1"] = sha1_hex(lib.content);
      library["size"] = static_cast<std::uint64_t>(lib.content.size());
    }
    server_.serve(lib.path, Reply::ok(lib.content));
    server_.serve(lib.path + ".sha1", Reply::ok(sha1_hex(lib.content)));
    libraries_.push_back(std::move(lib));
  }
  profile_json_ = json::write_compact(*profile);
  set_down(false);
}

std::string FakeFabric::meta_base() const { return server_.url(kMeta); }

std::string FakeFabric::profile_path() const {
  return fmt::format("{}/v2/versions/loader/{}/{}/profile/json", kMeta, kGameVersion, kLoaderVersion);
}

void FakeFabric::set_down(bool down) {
  server_.serve(profile_path(), down ? Reply::status_only(503, "down") : Reply::json(profile_json_));
}

void FakeFabric::corrupt_library(std::size_t i) {
  server_.serve(libraries_.at(i).path, Reply::ok(synthetic_bytes(9999, libraries_.at(i).content.size())));
}

std::size_t FakeFabric::maven_requests() const {
  std::size_t n = 0;
  for (const auto& request : server_.all_requests()) {
    if (request.path.starts_with(kMaven)) ++n;
  }
  return n;
}

}  // namespace tess::test
