#pragma once
// The launcher's updater: asks the launcher service for its newest release, and when that release is newer
// than the running one downloads this platform's build beside the executable, checks its minisign signature
// with the key of the build, and puts it in place of the executable. The page drives it (check, then
// download-and-install with progress, then a restart of the process).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "error/core_error.hpp"
#include "json/value.hpp"
#include "net/client.hpp"
#include "self_update/release.hpp"

namespace tess::self_update {

struct UpdaterSettings {
  std::string endpoint;    // the release description's address
  std::string public_key;  // Base64 of the minisign public key file
  std::string platform;    // key of this build in the description's "platforms"
  std::string current_version;
  std::filesystem::path executable;  // the file a release replaces
};

struct PendingUpdate {
  std::string version;
  std::string current_version;
  std::optional<std::string> date;
  std::optional<std::string> body;
  json::Value raw_json;
  ReleaseTarget target;
};

// The page's form: {"version", "currentVersion", "date", "body", "rawJson"}.
std::string pending_update_json(const PendingUpdate& update);

// What the page hears of a download: "Started" (the announced length, when there is one), "Progress" (the
// bytes of one received piece) and "Finished".
struct DownloadEvent {
  enum class Kind { Started, Progress, Finished };
  Kind kind{};
  std::optional<std::uint64_t> content_length;
  std::size_t chunk_length = 0;
};
using DownloadEvents = std::function<void(const DownloadEvent&)>;

// The page's form: {"event": "Started", "data": {"contentLength": n}}, {"event": "Progress", "data":
// {"chunkLength": n}}, {"event": "Finished"}.
std::string download_event_json(const DownloadEvent& event);

class SelfUpdater {
 public:
  explicit SelfUpdater(UpdaterSettings settings) : settings_(std::move(settings)) {}

  // The release when it is newer than the running one, none otherwise. `HttpStatus`/`Network` when the
  // description cannot be fetched, `InvalidData` when it cannot be read, its version is not a version, it
  // has no build for this platform or one whose signature could not install it (not the key's minisign
  // text, or signed for another file or version), or when the build has no usable public key.
  Result<std::optional<PendingUpdate>> check(const net::NetContext& ctx) const;

  // Downloads the release, checks its signature and replaces the executable, whose rights the new build
  // keeps; the new build is on the disk before it takes the executable's name, and that name before this
  // returns. Nothing is replaced unless the signature holds; the downloaded file never stays behind on a
  // failure.
  Status download_and_install(const net::NetContext& ctx, const PendingUpdate& update,
                              const DownloadEvents& events) const;

 private:
  UpdaterSettings settings_;
};

}  // namespace tess::self_update
