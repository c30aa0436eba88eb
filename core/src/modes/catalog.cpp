/*
 * Loads, serves and refreshes the launcher's mode catalog. Loading prefers the cached manifest,
 * which must read, verify against the key and validate, and otherwise falls back to the built-in
 * manifest with stamp 0. A refresh fetches the manifest and its signature and runs them through
 * the same verify-and-parse steps. It refuses a `published` stamp lower than the one held, writes
 * both files atomically, and only then swaps the list in under the catalog's unique lock. Readers
 * take the shared lock and get copies, so a later swap never alters a list a caller already holds.
 */
#include "modes/catalog.hpp"

#include <fmt/format.h>

#include <mutex>

#include "fs/read_file.hpp"
#include "fs/write_atomic.hpp"
#include "log/log.hpp"
#include "modes/builtin_manifest.hpp"
#include "modes/service.hpp"
#include "modes/validation.hpp"
#include "net/request.hpp"

namespace tess::modes {
namespace {

constexpr std::string_view log_target = "tess_core::modes";

// The cached manifest, when both files read, verify and validate. A missing file is not worth a warning:
// it only means no refresh has succeeded yet.
std::optional<std::pair<std::vector<GameMode>, std::uint64_t>> cached_modes(const std::filesystem::path& file,
                                                                           const Url& manifest_url,
                                                                           std::string_view mod_base,
                                                                           const VerifyingKey& key) {
  // Both files must read. If either is absent, the function returns nothing without a warning, so
  // a first run with no cache goes quietly to the built-in list.
  auto manifest = fs::read_file(file);
  auto signature = fs::read_file(signature_path(file));
  if (!manifest || !signature) return std::nullopt;
  auto verified = verify_manifest_signature(*manifest, *signature, key);
  // A failed signature check is turned into the same result type as a parse error, so one warning
  // path covers both. Only bytes that verified are ever parsed.
  auto modes = verified ? parse_modes_manifest(*manifest, manifest_url, mod_base)
                        : Result<std::vector<GameMode>>(fail(verified.error()));
  if (!modes) {
    log::warn(log_target, "cached modes manifest unusable, using the bundled one",
              {{"error", core_error_display(modes.error())}});
    return std::nullopt;
  }
  // The stamp comes from the same bytes that verified; a manifest without `published` gives 0.
  return std::pair{std::move(*modes), manifest_stamp(*manifest)};
}

}  // namespace

ModeCatalog::ModeCatalog(Url manifest_url, std::string client_mod_base, std::filesystem::path cache_file,
                         VerifyingKey key, std::vector<GameMode> modes, std::uint64_t stamp)
    : manifest_url_(std::move(manifest_url)),
      client_mod_base_(std::move(client_mod_base)),
      cache_file_(std::move(cache_file)),
      key_(key),
      modes_(std::move(modes)),
      stamp_(stamp) {}

// The source's mutex guards only `modes_` and `stamp_`, the two fields `catalog_replace` changes,
// so the other fields are moved without it. The new object gets a fresh mutex, since a mutex
// cannot be moved.
ModeCatalog::ModeCatalog(ModeCatalog&& other) noexcept
    : manifest_url_(std::move(other.manifest_url_)),
      client_mod_base_(std::move(other.client_mod_base_)),
      cache_file_(std::move(other.cache_file_)),
      key_(other.key_) {
  const std::unique_lock lock(other.mutex_);
  modes_ = std::move(other.modes_);
  stamp_ = other.stamp_;
}

std::optional<GameMode> find_mode(const ModeCatalog& catalog, std::string_view id) {
  // Shared lock, so lookups run alongside other readers. The copy returned stays valid after a
  // later replace, and when ids repeat the first match wins.
  const std::shared_lock lock(catalog.mutex_);
  for (const auto& mode : catalog.modes_) {
    if (mode.id == id) return mode;
  }
  return std::nullopt;
}

std::vector<GameMode> catalog_snapshot(const ModeCatalog& catalog) {
  const std::shared_lock lock(catalog.mutex_);
  return catalog.modes_;
}

std::uint64_t catalog_read_stamp(const ModeCatalog& catalog) {
  const std::shared_lock lock(catalog.mutex_);
  return catalog.stamp_;
}

bool catalog_replace(ModeCatalog& catalog, std::vector<GameMode> modes, std::uint64_t stamp) {
  const std::unique_lock lock(catalog.mutex_);
  // The comparison must come before the move. The stamp is stored even when the lists are equal: a
  // newer manifest with the same modes raises the held stamp and returns false.
  const bool changed = !modes_list_eq(catalog.modes_, modes);
  catalog.modes_ = std::move(modes);
  catalog.stamp_ = stamp;
  return changed;
}

std::filesystem::path signature_path(const std::filesystem::path& manifest_file) {
  auto sig = manifest_file;
  // `+=` on a path appends to the file name without a separator: "modes.json" becomes
  // "modes.json.sig".
  sig += ".sig";
  return sig;
}

// Unreadable bytes count as 0, the same stamp the built-in list holds.
std::uint64_t manifest_stamp(std::string_view manifest) { return read_stamp_json(manifest).value_or(0); }

Result<std::vector<GameMode>> builtin_modes() {
  const std::string root = launcher_service_root();
  const auto url = Url::parse(modes_url(root));
  // Errors here come from the build's own constants, not from anything on disk or the network.
  if (!url) return fail(invalid_data("MODES_URL is a URL"));
  auto modes = parse_modes_manifest(builtin_manifest(), *url, client_mod_base(root));
  if (!modes) return fail(invalid_data("manifest/modes.json is valid: " + core_error_display(modes.error())));
  return modes;
}

Result<ModeCatalog> load_mode_catalog(std::string_view service_root, const std::filesystem::path& cache_file,
                                      const VerifyingKey& key) {
  const std::string url_text = modes_url(service_root);
  auto url = Url::parse(url_text);
  if (!url) return fail(invalid_data(fmt::format("{}: {}", url_text, url.error())));
  std::string mod_base = client_mod_base(service_root);

  auto cached = cached_modes(cache_file, *url, mod_base, key);
  if (cached) {
    return ModeCatalog(std::move(*url), std::move(mod_base), cache_file, key, std::move(cached->first),
                       cached->second);
  }
  auto builtin = builtin_modes();
  if (!builtin) return fail(builtin.error());
  // Stamp 0 for the built-in list means the first refresh accepts any fetched manifest, since no
  // stamp is below 0.
  return ModeCatalog(std::move(*url), std::move(mod_base), cache_file, key, std::move(*builtin), 0);
}

Result<std::string> fetch_bytes(const net::NetContext& net, const std::string& url) {
  auto response = net::send(net, net::Request::get(url).time_limit(fetch_time_limit));
  if (!response) return fail(response.error());
  // Only 200–299 inclusive pass; a 304 or a 404 becomes an `HttpStatus` error carrying the URL.
  if (response->status < 200 || response->status > 299) return fail(http_status_error(url, response->status));
  return std::move(response->body);
}

Result<bool> refresh_mode_catalog(ModeCatalog& catalog, const net::NetContext& net) {
  const std::string& manifest_url = catalog.manifest_url().text();
  // The signature address is parsed before any download, so a bad address fails without network
  // traffic.
  const auto sig_url = Url::parse(manifest_url + ".sig");
  if (!sig_url) return fail(invalid_data(fmt::format("{}.sig: {}", manifest_url, sig_url.error())));

  auto manifest = fetch_bytes(net, manifest_url);
  if (!manifest) return fail(manifest.error());
  auto signature = fetch_bytes(net, sig_url->text());
  if (!signature) return fail(signature.error());
  if (auto verified = verify_manifest_signature(*manifest, *signature, catalog.key()); !verified) {
    return fail(verified.error());
  }
  auto modes = parse_modes_manifest(*manifest, catalog.manifest_url(), catalog.client_mod_base());
  if (!modes) return fail(modes.error());

  const std::uint64_t stamp = manifest_stamp(*manifest);
  // Callers run one refresh at a time, so the stamp cannot change between this read and the
  // replace. Example: held 1700, fetched 1650 is refused; fetched 1700 is accepted, since equal
  // stamps are not refused.
  const std::uint64_t held = catalog_read_stamp(catalog);
  if (stamp < held) {
    return fail(invalid_data(
        fmt::format("modes manifest published at {}, older than the one in hand ({})", stamp, held)));
  }

  // If either write fails, the function returns before `catalog_replace`, so memory keeps the old
  // list. A pair left mismatched on disk fails verification at the next load, and the load falls
  // back to the built-in list.
  if (auto written = fs::write_atomic(signature_path(catalog.cache_file()), *signature); !written) {
    return fail(written.error());
  }
  if (auto written = fs::write_atomic(catalog.cache_file(), *manifest); !written) return fail(written.error());
  return catalog_replace(catalog, std::move(*modes), stamp);
}

}  // namespace tess::modes
