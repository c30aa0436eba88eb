#pragma once
// The launcher's copy of the network's mode catalog. It starts from the manifest cached by the last good
// refresh when that still verifies against the build's key, else from the built-in manifest, and is
// replaced whole when a refresh brings a newer, correctly signed manifest. Readers get copies.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "error/core_error.hpp"
#include "modes/game_mode.hpp"
#include "modes/signature.hpp"
#include "modes/url.hpp"
#include "net/client.hpp"

namespace tess::modes {

class ModeCatalog {
 public:
  ModeCatalog(Url manifest_url, std::string client_mod_base, std::filesystem::path cache_file,
              VerifyingKey key, std::vector<GameMode> modes, std::uint64_t stamp);
  ModeCatalog(ModeCatalog&& other) noexcept;
  ModeCatalog& operator=(ModeCatalog&&) = delete;

  const Url& manifest_url() const { return manifest_url_; }
  const std::string& client_mod_base() const { return client_mod_base_; }
  const std::filesystem::path& cache_file() const { return cache_file_; }
  const VerifyingKey& key() const { return key_; }

  friend std::optional<GameMode> find_mode(const ModeCatalog& catalog, std::string_view id);
  friend std::vector<GameMode> catalog_snapshot(const ModeCatalog& catalog);
  friend std::uint64_t catalog_read_stamp(const ModeCatalog& catalog);
  // Puts a new list and its stamp in place of the held ones; true when the list differs.
  friend bool catalog_replace(ModeCatalog& catalog, std::vector<GameMode> modes, std::uint64_t stamp);

 private:
  Url manifest_url_;
  std::string client_mod_base_;
  std::filesystem::path cache_file_;
  VerifyingKey key_;
  mutable std::shared_mutex mutex_;
  std::vector<GameMode> modes_;  // never empty
  std::uint64_t stamp_ = 0;
};

// The copy of the mode whose id is byte-for-byte `id`.
std::optional<GameMode> find_mode(const ModeCatalog& catalog, std::string_view id);
// Every mode, in catalog order.
std::vector<GameMode> catalog_snapshot(const ModeCatalog& catalog);
std::uint64_t catalog_read_stamp(const ModeCatalog& catalog);
bool catalog_replace(ModeCatalog& catalog, std::vector<GameMode> modes, std::uint64_t stamp);

// The signature file beside a cached manifest: its name with ".sig" appended.
std::filesystem::path signature_path(const std::filesystem::path& manifest_file);

// The manifest's `published` number; 0 when it has none or the bytes do not read.
std::uint64_t manifest_stamp(std::string_view manifest);

// The built-in manifest validated against the build's own service root. InvalidData "MODES_URL is a URL"
// or "manifest/modes.json is valid: {error}" are faults of the build.
Result<std::vector<GameMode>> builtin_modes();

// The catalog of the service at `service_root` (ending in "/"): the cached manifest and its signature when
// both read, verify against `key` and validate; otherwise the built-in modes with stamp 0 (with the warning
// "cached modes manifest unusable, using the bundled one" when the cache was there but unusable).
// InvalidData "{url}: {parser error}" when the manifest's address does not parse.
Result<ModeCatalog> load_mode_catalog(std::string_view service_root, const std::filesystem::path& cache_file,
                                      const VerifyingKey& key);

// One GET with a time-out of `fetch_time_limit` for the whole exchange: the body of a 2xx reply,
// `HttpStatus` for any other status, `Network` when the request fails.
inline constexpr std::chrono::seconds fetch_time_limit{5};
Result<std::string> fetch_bytes(const net::NetContext& net, const std::string& url);

// Fetches the manifest and its signature, verifies, validates, refuses an older `published` stamp, stores
// both in the cache (signature first) and swaps the list in. Whether the list changed, or the first error;
// on an error the catalog in memory is untouched. Callers run one refresh at a time.
Result<bool> refresh_mode_catalog(ModeCatalog& catalog, const net::NetContext& net);

}  // namespace tess::modes
