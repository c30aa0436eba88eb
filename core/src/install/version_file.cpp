/*
 * Resolves a version description from the manifest first, and falls back to the saved file only
 * when the manifest fetch fails. Once the manifest answers, its listing decides: an unknown id or
 * a failed download ends the call even when a saved copy exists. On success the description is
 * parsed from the file on disk after the download, so what is returned matches the stored bytes.
 */
#include "install/version_file.hpp"

#include "fs/data_dir.hpp"
#include "fs/read_file.hpp"
#include "log/log.hpp"
#include "net/download.hpp"
#include "net/get_json.hpp"

namespace tess::install {

namespace {
constexpr std::string_view kTarget = "tess_core::install";
}  // namespace

const VersionEntry* find_version(const VersionManifest& manifest, std::string_view version) {
  for (const VersionEntry& entry : manifest.versions) {
    if (entry.id == version) return &entry;
  }
  return nullptr;
}

std::optional<VersionJson> load_saved_version_json(const std::filesystem::path& file) {
  Result<std::string> bytes = fs::read_file(file);
  // A missing or unreadable file gives none silently; only a parse failure is logged.
  if (!bytes) return std::nullopt;
  auto version = read_version_json(*bytes);
  if (!version) {
    log::warn(kTarget, "saved JSON is corrupt, ignoring it",
              {{"path", file.string()}, {"error", version.error().to_string()}});
    return std::nullopt;
  }
  return std::move(*version);
}

Result<VersionJson> resolve_version_json(const net::NetContext& ctx, const std::filesystem::path& data,
                                         const endpoints::MojangEndpoints& endpoints, std::string_view version) {
  Result<std::filesystem::path> file = fs::version_json_file(data, version);
  if (!file) return fail(file.error());

  Result<VersionManifest> manifest = net::get_json<VersionManifest>(ctx, endpoints.version_manifest_url);
  if (!manifest) {
    std::optional<VersionJson> saved = load_saved_version_json(*file);
    // With neither a manifest nor a usable saved file, the manifest fetch's error is returned, not
    // the saved file's.
    if (!saved) return fail(manifest.error());
    log::warn(kTarget, "version manifest unreachable, using the saved version JSON",
              {{"error", core_error_display(manifest.error())}, {"version_id", std::string(version)}});
    return std::move(*saved);
  }

  const VersionEntry* entry = find_version(*manifest, version);
  if (entry == nullptr) return fail(error::UnknownVersion{std::string(version)});
  // The size is left unset, so only the manifest's SHA-1 describes the expected file.
  if (auto fetched = net::download_one(ctx, net::DownloadItem{entry->url, *file, entry->sha1, std::nullopt});
      !fetched) {
    return fail(fetched.error());
  }
  Result<std::string> bytes = fs::read_file(*file);
  if (!bytes) return fail(bytes.error());
  auto parsed = read_version_json(*bytes);
  if (!parsed) return fail(json::to_core_error(parsed.error()));
  return std::move(*parsed);
}

}  // namespace tess::install
