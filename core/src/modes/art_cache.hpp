#pragma once
// The disk cache of mode art (cache/art). The page never loads mode pictures from the network itself: it
// asks through the "tess-art" scheme, answered from here. A picture is downloaded once, the first time
// anything asks for it, and served from disk from then on; pictures the catalog no longer names go at the
// next successful refresh. Only pictures of the launcher service are cached.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "error/core_error.hpp"
#include "modes/game_mode.hpp"
#include "modes/url.hpp"
#include "net/client.hpp"

namespace tess::modes {

inline constexpr std::size_t max_art_bytes = 8 * 1024 * 1024;
// The limit on a picture's whole download.
inline constexpr std::chrono::seconds art_time_limit{30};

class ArtCache {
 public:
  // `root`: the launcher service root; art must be served on its origin, below its path.
  ArtCache(std::filesystem::path folder, std::string_view root);
  ArtCache(const ArtCache&) = delete;
  ArtCache& operator=(const ArtCache&) = delete;

  const std::filesystem::path& folder() const { return folder_; }
  const std::optional<Url>& root() const { return root_; }
  // Serialises downloads and their writes, across all URLs.
  std::mutex& download_lock() const { return download_lock_; }

 private:
  std::filesystem::path folder_;
  std::optional<Url> root_;  // none when the root does not parse: then no art is accepted
  mutable std::mutex download_lock_;
};

struct ArtFile {
  std::filesystem::path path;
  std::string_view content_type;
};

struct ArtPicture {
  std::string bytes;
  std::string_view content_type;
};

// Where `url` is cached: <SHA-1 of the whole URL text>.<png|jpg|gif|webp>, and the picture's content type.
// InvalidData "{url}: not launcher art" (another origin, outside the root's path, credentials) or
// "{url}: not a picture".
Result<ArtFile> art_file_name(const ArtCache& cache, std::string_view url);

// The picture from disk, or downloaded (one GET, 30 s for the whole exchange, at most 8 MiB) and stored.
Result<ArtPicture> fetch_art(const ArtCache& cache, const net::NetContext& net, std::string_view url);

// A picture the page asks for: only one that a mode of `modes` names (the current catalog), so the page
// cannot make the launcher fetch and keep other files of the service; then as `fetch_art`.
// InvalidData "{url}: not art of the catalog".
Result<ArtPicture> fetch_catalog_art(const ArtCache& cache, const net::NetContext& net,
                                     const std::vector<GameMode>& modes, std::string_view url);

// Every art URL of every mode, one after another; a failure is logged ("mode art not cached") and skipped.
void prefetch_mode_art(const ArtCache& cache, const net::NetContext& net, const std::vector<GameMode>& modes);

// The cache files of the modes' art.
std::set<std::filesystem::path> collect_art_keep_set(const ArtCache& cache, const std::vector<GameMode>& modes);

// Deletes the regular files of the folder that none of `modes` uses; ".part" files of writes in progress
// and anything that cannot be read or deleted are left alone.
void prune_art_cache(const ArtCache& cache, const std::vector<GameMode>& modes);

}  // namespace tess::modes
