#pragma once
// The client of the Modrinth API v2: the versions of a project, one version, project summaries, versions by
// file hash and their updates, and the mods search. Every call holds a permit of the launcher's Modrinth
// limiter for its whole life (sends, waits after a 429, reading and decoding the reply), sends at most three
// times (two waits of at most 10 s when the service says 429), and keeps nothing between calls.
//
// Failures: `Network` for transport failures and replies that do not decode, `HttpStatus` for any other
// status than 2xx (the final URL with its query), `Mods` when the request cannot even be made, `Cancelled`
// when the context's token wins.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error/core_error.hpp"
#include "mods/modrinth_records.hpp"
#include "mods/request_limiter.hpp"
#include "net/client.hpp"
#include "net/headers.hpp"

namespace tess::launcher {
class Launcher;
}

namespace tess::mods {

// The loader every caller asks for.
inline constexpr std::string_view kFabricLoader = "fabric";

struct ModrinthClient {
  std::string api_base;  // ".../v2", without a trailing "/"
  net::NetContext net;   // the shared client; its token ends a call at once (the client watches nothing else)
  RequestLimiter* limiter = nullptr;
  RequestLimiter::Priority priority = RequestLimiter::Priority::Install;
  // The length of one second of a Retry-After wait; only tests shorten it.
  std::chrono::milliseconds retry_after_unit{1000};
};

// A client on the launcher's Modrinth base, shared HTTP client and limiter, racing the given context's token
// (by default the launcher's own, which nothing cancels).
ModrinthClient modrinth_client(launcher::Launcher& launcher);
ModrinthClient modrinth_client(launcher::Launcher& launcher, net::NetContext net);
// A client for the page's reads, racing `cancel`: their requests wait behind those of installs, plays and
// changes, and never take the last permit.
ModrinthClient modrinth_read_client(launcher::Launcher& launcher, const rt::CancelToken& cancel);

// Every version of the project for that game version and loader, newest `date_published` first.
Result<std::vector<ProjectVersion>> project_versions(const ModrinthClient& client, std::string_view project,
                                                     std::string_view game_version, std::string_view loader);
Result<ProjectVersion> version_by_id(const ModrinthClient& client, std::string_view version_id);
// In the order of the reply; no ids: no request.
Result<std::vector<ProjectMeta>> projects_by_ids(const ModrinthClient& client, std::span<const std::string> ids);
// The version each known file belongs to, keyed by hash as the service writes it; no hashes: no request.
Result<VersionsByHash> versions_by_hash(const ModrinthClient& client, std::span<const std::string> sha1s);
// The newest version of each known file's project for that game version and loader; no hashes: no request.
Result<VersionsByHash> latest_versions_by_hash(const ModrinthClient& client, std::span<const std::string> sha1s,
                                               std::string_view game_version, std::string_view loader);

struct SearchQuery {
  std::string query;                    // sent as given, without trimming
  std::optional<std::string> category;  // a fourth facet when given
  std::string game_version;
  std::string loader{kFabricLoader};
  std::string sort;  // the service's index: "relevance", "downloads", ...
  std::uint32_t offset = 0;
};
inline constexpr std::uint32_t kSearchPageSize = 24;
Result<SearchPage> search_mods(const ModrinthClient& client, const SearchQuery& query);

// The wait after a 429, in whole seconds from 0 to 10: the Retry-After seconds capped at 10, or 1 when the
// header is missing or is not a plain number (a date, a negative number).
std::uint64_t retry_after_secs(const net::Headers& headers);

}  // namespace tess::mods
