#include "modes/art_cache.hpp"

#include <fmt/format.h>

#include <array>
#include <chrono>

#include "fs/read_file.hpp"
#include "fs/write_atomic.hpp"
#include "log/log.hpp"
#include "net/hash.hpp"
#include "net/request.hpp"

namespace tess::modes {
namespace {

constexpr std::string_view log_target = "tess_core::modes::art";

struct PictureKind {
  std::string_view url_extension;
  std::string_view file_extension;
  std::string_view content_type;
};

constexpr std::array<PictureKind, 5> picture_kinds{{
    {"png", "png", "image/png"},
    {"jpg", "jpg", "image/jpeg"},
    {"jpeg", "jpg", "image/jpeg"},
    {"gif", "gif", "image/gif"},
    {"webp", "webp", "image/webp"},
}};

std::string sha1_hex(std::string_view text) {
  net::Sha1 sha1;
  sha1.update(text);
  return sha1.hex_digest();
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Same scheme, host and port as the root, inside its path, and no credentials: compared after parsing, so
// that no spelling of another host (userinfo, letter case, a longer host name) passes.
bool is_launcher_art(const ArtCache& cache, std::string_view url) {
  if (!cache.root()) return false;
  const auto parsed = Url::parse(url);
  return parsed && parsed->same_origin(*cache.root()) && !parsed->has_credentials() &&
         parsed->path().starts_with(cache.root()->path());
}

}  // namespace

ArtCache::ArtCache(std::filesystem::path folder, std::string_view root) : folder_(std::move(folder)) {
  if (auto parsed = Url::parse(root)) root_ = std::move(*parsed);
}

Result<ArtFile> art_file_name(const ArtCache& cache, std::string_view url) {
  if (!is_launcher_art(cache, url)) return fail(invalid_data(fmt::format("{}: not launcher art", url)));
  const std::string_view address = url.substr(0, url.find_first_of("?#"));
  const auto dot = address.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == address.size()) {
    return fail(invalid_data(fmt::format("{}: not a picture", url)));
  }
  const std::string extension = ascii_lower(address.substr(dot + 1));
  for (const auto& kind : picture_kinds) {
    if (kind.url_extension == extension) {
      return ArtFile{cache.folder() / fmt::format("{}.{}", sha1_hex(url), kind.file_extension), kind.content_type};
    }
  }
  return fail(invalid_data(fmt::format("{}: not a picture", url)));
}

Result<ArtPicture> fetch_art(const ArtCache& cache, const net::NetContext& net, std::string_view url) {
  auto file = art_file_name(cache, url);
  if (!file) return fail(file.error());
  if (auto cached = fs::read_file(file->path)) return ArtPicture{std::move(*cached), file->content_type};

  // Looking again under the lock makes simultaneous requests for one missing picture download it once.
  const std::lock_guard lock(cache.download_lock());
  if (auto cached = fs::read_file(file->path)) return ArtPicture{std::move(*cached), file->content_type};

  const std::string address(url);
  // One byte past the largest picture is enough to see a body that is too long; a longer one stops there
  // as a body that could not be read.
  auto response =
      net::send(net, net::Request::get(address).time_limit(art_time_limit).limit_body(max_art_bytes + 1));
  if (!response) return fail(response.error());
  if (response->status < 200 || response->status > 299) return fail(http_status_error(address, response->status));
  if (response->body.size() > max_art_bytes) {
    return fail(invalid_data(fmt::format("{}: {} bytes", address, response->body.size())));
  }
  if (auto written = fs::write_atomic(file->path, response->body); !written) return fail(written.error());
  return ArtPicture{std::move(response->body), file->content_type};
}

Result<ArtPicture> fetch_catalog_art(const ArtCache& cache, const net::NetContext& net,
                                     const std::vector<GameMode>& modes, std::string_view url) {
  for (const auto& mode : modes) {
    for (const auto& art : mode_art_urls(mode)) {
      if (art == url) return fetch_art(cache, net, url);
    }
  }
  return fail(invalid_data(fmt::format("{}: not art of the catalog", url)));
}

void prefetch_mode_art(const ArtCache& cache, const net::NetContext& net, const std::vector<GameMode>& modes) {
  for (const auto& mode : modes) {
    for (const auto& url : mode_art_urls(mode)) {
      if (auto picture = fetch_art(cache, net, url); !picture) {
        log::info(log_target, "mode art not cached", {{"url", url}, {"error", core_error_display(picture.error())}});
      }
    }
  }
}

std::set<std::filesystem::path> collect_art_keep_set(const ArtCache& cache, const std::vector<GameMode>& modes) {
  std::set<std::filesystem::path> keep;
  for (const auto& mode : modes) {
    for (const auto& url : mode_art_urls(mode)) {
      if (auto file = art_file_name(cache, url)) keep.insert(std::move(file->path));
    }
  }
  return keep;
}

void prune_art_cache(const ArtCache& cache, const std::vector<GameMode>& modes) {
  const auto keep = collect_art_keep_set(cache, modes);
  std::error_code ec;
  std::filesystem::directory_iterator it(cache.folder(), ec);
  if (ec) return;
  for (const auto end = std::filesystem::directory_iterator(); it != end; it.increment(ec)) {
    if (ec) return;
    const auto& path = it->path();
    if (path.extension() == ".part") continue;
    std::error_code status_ec;
    // A link is not one of our files: only regular files themselves are candidates.
    if (!std::filesystem::is_regular_file(it->symlink_status(status_ec)) || status_ec) continue;
    if (keep.contains(path)) continue;
    std::filesystem::remove(path, status_ec);  // a failure leaves the file for the next pass
  }
}

}  // namespace tess::modes
