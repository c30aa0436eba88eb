#include "mods/modrinth.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "json/json.hpp"
#include "launcher/launcher.hpp"
#include "log/log.hpp"
#include "modes/url.hpp"
#include "mods/version_choice.hpp"
#include "net/get_json.hpp"
#include "net/request.hpp"

namespace tess::mods {

namespace {

constexpr std::string_view kTarget = "tess_core::mods::modrinth";
constexpr int kSendAttempts = 3;
constexpr std::uint64_t kLongestWaitSecs = 10;

json::Value string_array(std::span<const std::string> items) {
  json::Value::Array array;
  array.reserve(items.size());
  for (const auto& item : items) array.emplace_back(item);
  return json::Value(std::move(array));
}

json::Value one_string(std::string_view item) { return json::Value::array({json::Value(item)}); }

// A reply with one record for each hash or id asked for grows with the list, which an import sends whole:
// thousands of known jars at about 1.3 KB a version, project summaries of a few KB with their long
// descriptions. Each record gets room for the largest ones, beyond the usual cap.
constexpr std::uint64_t kVersionRoom = 16u << 10;
constexpr std::uint64_t kProjectRoom = 64u << 10;

std::uint64_t list_reply_cap(std::size_t records, std::uint64_t room) {
  return net::kReplyLimit + records * room;
}

// The body of a 2xx reply to the request, under one permit of the limiter for the whole exchange; the
// permit goes back with the caller's decoding (the returned guard).
struct OkBody {
  RequestLimiter::Permit permit;
  std::string body;
};

Result<OkBody> modrinth_exchange(const ModrinthClient& client, const net::Request& prepared) {
  RequestLimiter::Permit permit;
  if (client.limiter != nullptr) {
    auto granted = client.limiter->acquire(client.net.cancel, client.priority);
    if (!granted) return fail(std::move(granted.error()));
    permit = std::move(*granted);
  }
  // A request whose address does not even parse could never be sent again after a 429.
  if (!modes::Url::parse(prepared.url)) return fail(error::Mods{"a Modrinth request could not be retried"});
  for (int attempt = 1;; ++attempt) {
    auto response = net::send(client.net, prepared);
    if (!response) return fail(std::move(response.error()));
    if (response->status == 429 && attempt < kSendAttempts) {
      const std::uint64_t secs = retry_after_secs(response->headers);
      log::warn(kTarget, "Modrinth rate limit hit, waiting",
                {{"wait", fmt::format("{}s", secs)}, {"attempt", std::to_string(attempt)}});
      if (secs > 0 && !client.net.cancel.sleep_for(client.retry_after_unit * static_cast<std::int64_t>(secs))) {
        return fail(error::Cancelled{});
      }
      continue;
    }
    if (response->status < 200 || response->status > 299) {
      return fail(http_status_error(response->final_url, response->status));
    }
    return OkBody{std::move(permit), std::move(response->body)};
  }
}

// The send step of every call: the exchange, then the reply read as T (still under the permit).
template <class T> Result<T> modrinth_send(const ModrinthClient& client, const net::Request& prepared) {
  auto ok = modrinth_exchange(client, prepared);
  if (!ok) return fail(std::move(ok.error()));
  auto reply = json::read_bytes<T>(ok->body);
  if (!reply) return fail(net::detail::decode_error(reply.error()));
  return std::move(*reply);
}

std::string api_url(const ModrinthClient& client, std::string_view path) {
  return fmt::format("{}{}", client.api_base, path);
}

}  // namespace

ModrinthClient modrinth_client(launcher::Launcher& launcher) { return modrinth_client(launcher, launcher.net()); }

ModrinthClient modrinth_client(launcher::Launcher& launcher, net::NetContext net) {
  return ModrinthClient{launcher.endpoints().modrinth_api_base, std::move(net), &launcher.modrinth_limiter()};
}

ModrinthClient modrinth_read_client(launcher::Launcher& launcher, const rt::CancelToken& cancel) {
  ModrinthClient client = modrinth_client(launcher, net::NetContext{launcher.net().client, cancel});
  client.priority = RequestLimiter::Priority::PageRead;
  return client;
}

Result<std::vector<ProjectVersion>> project_versions(const ModrinthClient& client, std::string_view project,
                                                     std::string_view game_version, std::string_view loader) {
  auto request = net::Request::get(api_url(client, fmt::format("/project/{}/version", net::percent_encode(project))));
  request.query("loaders", json::write_compact(one_string(loader)))
      .query("game_versions", json::write_compact(one_string(game_version)));
  auto versions = modrinth_send<std::vector<ProjectVersion>>(client, request);
  if (!versions) return versions;
  sort_newest_first(*versions);
  return versions;
}

Result<ProjectVersion> version_by_id(const ModrinthClient& client, std::string_view version_id) {
  return modrinth_send<ProjectVersion>(
      client, net::Request::get(api_url(client, fmt::format("/version/{}", net::percent_encode(version_id)))));
}

Result<std::vector<ProjectMeta>> projects_by_ids(const ModrinthClient& client, std::span<const std::string> ids) {
  if (ids.empty()) return std::vector<ProjectMeta>{};
  auto request = net::Request::get(api_url(client, "/projects"));
  request.query("ids", json::write_compact(string_array(ids)))
      .limit_body(list_reply_cap(ids.size(), kProjectRoom));
  return modrinth_send<std::vector<ProjectMeta>>(client, request);
}

Result<VersionsByHash> versions_by_hash(const ModrinthClient& client, std::span<const std::string> sha1s) {
  if (sha1s.empty()) return VersionsByHash{};
  auto body = json::Value::object({{"algorithm", "sha1"}, {"hashes", string_array(sha1s)}});
  auto request = net::Request::post(api_url(client, "/version_files"));
  request.json_body(json::write_compact(body)).limit_body(list_reply_cap(sha1s.size(), kVersionRoom));
  return modrinth_send<VersionsByHash>(client, request);
}

Result<VersionsByHash> latest_versions_by_hash(const ModrinthClient& client, std::span<const std::string> sha1s,
                                               std::string_view game_version, std::string_view loader) {
  if (sha1s.empty()) return VersionsByHash{};
  auto body = json::Value::object({{"algorithm", "sha1"},
                                   {"game_versions", one_string(game_version)},
                                   {"hashes", string_array(sha1s)},
                                   {"loaders", one_string(loader)}});
  auto request = net::Request::post(api_url(client, "/version_files/update"));
  request.json_body(json::write_compact(body)).limit_body(list_reply_cap(sha1s.size(), kVersionRoom));
  return modrinth_send<VersionsByHash>(client, request);
}

Result<SearchPage> search_mods(const ModrinthClient& client, const SearchQuery& query) {
  json::Value facets = json::Value::array({one_string("project_type:mod"),
                                           one_string(fmt::format("categories:{}", query.loader)),
                                           one_string(fmt::format("versions:{}", query.game_version))});
  if (query.category) facets.push_back(one_string(fmt::format("categories:{}", *query.category)));
  auto request = net::Request::get(api_url(client, "/search"));
  request.query("query", query.query)
      .query("facets", json::write_compact(facets))
      .query("index", query.sort)
      .query("offset", std::to_string(query.offset))
      .query("limit", std::to_string(kSearchPageSize));
  return modrinth_send<SearchPage>(client, request);
}

std::uint64_t retry_after_secs(const net::Headers& headers) {
  // A value that is no plain number of seconds (a date, a sign, garbage) asks for the shortest polite wait.
  return std::min(net::retry_after(headers).value_or(1), kLongestWaitSecs);
}

}  // namespace tess::mods
