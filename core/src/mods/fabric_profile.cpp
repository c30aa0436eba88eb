#include "mods/fabric_profile.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "fs/data_dir.hpp"
#include "fs/read_file.hpp"
#include "fs/safe_path.hpp"
#include "fs/write_atomic.hpp"
#include "install/merge.hpp"
#include "json/json.hpp"
#include "launcher/launcher.hpp"
#include "log/log.hpp"
#include "net/download.hpp"
#include "net/get_json.hpp"
#include "net/hash.hpp"
#include "net/request.hpp"

namespace tess::mods {

namespace {

constexpr std::string_view kTarget = "tess_core::install::fabric";

bool is_sha1_hex(std::string_view text) {
  return text.size() == 40 && std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// The first word of a Maven checksum file ("<hex>" or "<hex>  <file name>").
std::optional<std::string> checksum_word(std::string_view body) {
  const auto begin = body.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return std::nullopt;
  body.remove_prefix(begin);
  body = body.substr(0, body.find_first_of(" \t\r\n"));
  if (!is_sha1_hex(body)) return std::nullopt;
  std::string word(body);
  std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::tolower(c); });
  return word;
}

// The SHA-1 a library without one in the profile must have: the checksum its repository publishes beside
// it. A copy is kept next to the jar so that a library already checked is kept offline; it is believed only
// while the jar is there (the jar is hashed against it all the same).
Result<std::string> published_sha1(const net::NetContext& net, const net::DownloadItem& item) {
  path saved = item.path;
  saved += ".sha1";
  std::error_code ec;
  if (std::filesystem::is_regular_file(item.path, ec)) {
    if (auto text = fs::read_file(saved)) {
      if (auto word = checksum_word(*text)) return *word;
    }
  }
  const std::string url = item.url + ".sha1";
  auto response = net::send(net, net::Request::get(url));
  if (!response) return fail(std::move(response.error()));
  if (response->status < 200 || response->status > 299) return fail(http_status_error(url, response->status));
  auto word = checksum_word(response->body);
  if (!word) return fail(invalid_data(fmt::format("{} is not a SHA-1 checksum", url)));
  if (auto ok = fs::write_atomic(saved, *word); !ok) return fail(std::move(ok.error()));
  return *word;
}

json::Value strings(const std::vector<std::string>& items) {
  json::Value::Array array(items.begin(), items.end());
  return json::Value(std::move(array));
}

// The profile from the service, else the saved copy of an earlier run.
Result<install::FabricProfile> fetch_or_saved_profile(launcher::Launcher& launcher, const net::NetContext& net,
                                                      std::string_view game_version, std::string_view loader_version) {
  const std::string url = fmt::format("{}/v2/versions/loader/{}/{}/profile/json", launcher.endpoints().fabric_meta_base,
                                      game_version, loader_version);
  auto fetched = net::get_json<install::FabricProfile>(net, url);
  if (fetched) return fetched;
  auto saved = load_saved_fabric_profile(launcher.data_dir(), game_version, loader_version);
  if (!saved) return fail(std::move(fetched.error()));
  log::warn(kTarget, "Fabric meta unreachable, using the saved profile",
            {{"error", core_error_display(fetched.error())}});
  return std::move(*saved);
}

}  // namespace

std::string with_trailing_slash(std::string_view text) {
  std::string out(text);
  if (!out.ends_with('/')) out += '/';
  return out;
}

std::string fabric_profile_id(std::string_view loader_version, std::string_view game_version) {
  return fmt::format("fabric-loader-{}-{}", loader_version, game_version);
}

Result<path> fabric_profile_file(const path& data_dir, std::string_view profile_id) {
  auto dir = fs::version_dir(data_dir, profile_id);
  if (!dir) return fail(std::move(dir.error()));
  return *dir / fmt::format("{}.json", profile_id);
}

std::string fabric_profile_json(const install::FabricProfile& profile) {
  json::Value::Array libraries;
  for (const auto& library : profile.libraries) {
    libraries.push_back(json::Value::object({{"name", library.name},
                                             {"sha1", library.sha1 ? json::Value(*library.sha1) : json::Value()},
                                             {"size", library.size ? json::Value(*library.size) : json::Value()},
                                             {"url", library.url}}));
  }
  // Object members are kept in the byte order of their keys, which is the order of the saved file.
  auto document = json::Value::object(
      {{"arguments", json::Value::object({{"game", strings(profile.arguments.game)}, {"jvm", strings(profile.arguments.jvm)}})},
       {"id", profile.id},
       {"inheritsFrom", profile.inherits_from},
       {"libraries", json::Value(std::move(libraries))},
       {"mainClass", profile.main_class}});
  return json::write_pretty(document);
}

std::optional<install::FabricProfile> load_saved_fabric_profile(const path& data_dir, std::string_view game_version,
                                                                std::string_view loader_version) {
  auto file = fabric_profile_file(data_dir, fabric_profile_id(loader_version, game_version));
  if (!file) return std::nullopt;
  auto bytes = fs::read_file(*file);
  if (!bytes) return std::nullopt;
  auto profile = json::read_bytes<install::FabricProfile>(*bytes);
  if (!profile) {
    log::warn(kTarget, "saved Fabric profile is corrupt, ignoring it",
              {{"path", file->string()}, {"error", profile.error().to_string()}});
    return std::nullopt;
  }
  return std::move(*profile);
}

Status prepare_fabric_profile(launcher::Launcher& launcher, const net::NetContext& net, std::string_view game_version,
                              std::string_view loader_version, const install::ProgressSink& progress) {
  // Both become part of a folder name.
  if (auto ok = fs::check_path_component(game_version, "game version"); !ok) return ok;
  if (auto ok = fs::check_path_component(loader_version, "Fabric loader version"); !ok) return ok;

  auto profile = fetch_or_saved_profile(launcher, net, game_version, loader_version);
  if (!profile) return fail(std::move(profile.error()));

  auto file = fabric_profile_file(launcher.data_dir(), profile->id);
  if (!file) return fail(std::move(file.error()));
  if (auto ok = fs::write_atomic(*file, fabric_profile_json(*profile)); !ok) return ok;

  const path libraries = fs::libraries_dir(launcher.data_dir());
  std::vector<net::DownloadItem> items;
  items.reserve(profile->libraries.size());
  for (const auto& library : profile->libraries) {
    auto relative = install::maven_path(library.name);
    if (!relative) return fail(std::move(relative.error()));
    auto target = fs::confined_join(libraries, *relative);
    if (!target) return fail(std::move(target.error()));
    items.push_back(net::DownloadItem{with_trailing_slash(library.url) + *relative, std::move(*target), library.sha1,
                                      library.size});
  }
  for (auto& item : items) {
    if (item.sha1) continue;
    auto sha1 = published_sha1(net, item);
    if (!sha1) return fail(std::move(sha1.error()));
    item.sha1 = std::move(*sha1);
  }
  if (auto ok = net::download_all(net, items, install::files_progress(progress)); !ok) return ok;

  // The engine uses a size only to decide what to keep; loader code is also held to the size it announces.
  for (const auto& item : items) {
    if (!item.size) continue;
    std::error_code ec;
    const auto actual = std::filesystem::file_size(item.path, ec);
    if (ec) return fail(io_error(item.path, ec));
    if (actual != *item.size) {
      std::filesystem::remove(item.path, ec);
      return fail(error::Integrity{item.path, std::to_string(*item.size), std::to_string(actual)});
    }
  }
  return {};
}

}  // namespace tess::mods
