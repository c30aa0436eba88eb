#pragma once
// The page shipped inside the executable: every file of the built front end, Brotli-compressed and looked
// up by its absolute path ("/index.html"), with the SHA-256 hashes of its scripts for the content
// security policy. The table itself is generated at build time (tools/embed_assets.py).

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace tess::desktop {

struct EmbeddedAsset {
  std::string_view path;        // "/assets/app-1a2b3c4d.js"
  std::string_view compressed;  // Brotli stream
  std::size_t size;             // size of the file as served
};

struct EmbeddedAssets {
  std::span<const EmbeddedAsset> entries;         // sorted by path
  std::span<const std::string_view> script_hashes;  // "'sha256-...'", by script file name

  const EmbeddedAsset* find(std::string_view path) const;
};

// The table built into this executable.
EmbeddedAssets embedded_assets();

// The served bytes of an asset; an error text when the stream does not decode to its recorded size.
std::expected<std::string, std::string> decompress(const EmbeddedAsset& asset);

// The content type served for a path, chosen by its extension; "application/octet-stream" otherwise.
std::string_view content_type_of(std::string_view path);

}  // namespace tess::desktop
