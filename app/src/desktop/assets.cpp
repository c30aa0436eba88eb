/*
 * Finds, unpacks and types the files of the embedded page. `find` relies on the entries being
 * sorted by path. `decompress` checks the Brotli stream against its recorded size.
 * `content_type_of` picks a type from the file name's last extension.
 */
#include "desktop/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

namespace tess::desktop {

const EmbeddedAsset* EmbeddedAssets::find(std::string_view path) const {
  // Binary search over the sorted entries: the first entry not less than `path` is a hit only if
  // it is equal; otherwise the result is null.
  const auto it = std::lower_bound(entries.begin(), entries.end(), path,
                                   [](const EmbeddedAsset& a, std::string_view p) { return a.path < p; });
  return it != entries.end() && it->path == path ? &*it : nullptr;
}

std::expected<std::string, std::string> decompress(const EmbeddedAsset& asset) {
  // The buffer is exactly the recorded size. Any status other than success, or a decoded length
  // that differs from the record, is an error.
  std::string out(asset.size, '\0');
  std::size_t decoded = out.size();
  const auto status = BrotliDecoderDecompress(asset.compressed.size(),
                                              reinterpret_cast<const std::uint8_t*>(asset.compressed.data()),
                                              &decoded, reinterpret_cast<std::uint8_t*>(out.data()));
  if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.size) {
    return std::unexpected("embedded asset " + std::string(asset.path) + " does not decode");
  }
  return out;
}

std::string_view content_type_of(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".css", "text/css"},
      {".woff2", "font/woff2"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
  }};
  // Only the last path segment is searched for a dot, so "/a.b/c" has no extension and "/x.min.js"
  // yields ".js".
  const auto slash = path.rfind('/');
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    const auto ext = name.substr(dot);
    for (const auto& [e, type] : kTypes) {
      if (e == ext) return type;
    }
  }
  return "application/octet-stream";
}

}  // namespace tess::desktop
