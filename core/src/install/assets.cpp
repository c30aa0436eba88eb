#include "install/assets.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "fs/data_dir.hpp"
#include "fs/read_file.hpp"
#include "install/asset_records.hpp"
#include "install/layout.hpp"
#include "install/marker.hpp"
#include "net/download.hpp"

namespace tess::install {

namespace {

bool is_sha1(std::string_view hash) {
  return hash.size() == 40 && std::all_of(hash.begin(), hash.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}


Result<std::vector<net::DownloadItem>> object_downloads(const std::filesystem::path& data,
                                                        const endpoints::MojangEndpoints& endpoints,
                                                        const AssetIndex& index) {
  std::vector<net::DownloadItem> items;
  items.reserve(index.objects.size());
  std::unordered_set<std::string_view> seen;
  for (const auto& [name, object] : index.objects) {
    if (!is_sha1(object.hash)) {
      return fail(invalid_data(fmt::format("asset index names an object with a hash that is not a SHA-1: {}", object.hash)));
    }
    if (!seen.insert(object.hash).second) continue;
    const std::string_view prefix = std::string_view(object.hash).substr(0, 2);
    items.push_back(net::DownloadItem{fmt::format("{}/{}/{}", endpoints.resources_url, prefix, object.hash),
                                      asset_object_path(data, object.hash), object.hash, object.size});
  }
  return items;
}

}  // namespace

Status ensure_assets(const net::NetContext& ctx, const std::filesystem::path& data,
                     const endpoints::MojangEndpoints& endpoints, const VersionJson& version,
                     const ProgressSink& progress) {
  const AssetIndexRef& ref = version.asset_index;
  Result<std::filesystem::path> index_file = asset_index_path(data, ref.id);
  if (!index_file) return fail(index_file.error());
  if (auto fetched = net::download_one(ctx, net::DownloadItem{ref.url, *index_file, ref.sha1, ref.size}); !fetched) {
    return fail(fetched.error());
  }

  const std::filesystem::path marker = asset_marker_path(*index_file);
  // The marker vouches for this index only with its SHA-1 in the same letter case.
  if (read_marker_text(marker) == ref.sha1) return {};

  Result<std::string> bytes = fs::read_file(*index_file);
  if (!bytes) return fail(bytes.error());
  Result<AssetIndex> index = json::parse<AssetIndex>(*bytes);
  if (!index) return fail(index.error());
  auto items = object_downloads(data, endpoints, *index);
  if (!items) return fail(items.error());
  if (Status ok = net::download_all(ctx, *items, files_progress(progress)); !ok) return ok;
  return write_marker(marker, ref.sha1, fs::assets_dir(data));
}

Status forget_asset_markers(const std::filesystem::path& data) {
  const std::filesystem::path folder = asset_indexes_dir(data);
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec == std::errc::no_such_file_or_directory) return {};
  if (ec) return fail(io_error(folder, ec));
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::filesystem::path entry = it->path();
    if (entry.extension() != ".complete") continue;
    if (!std::filesystem::remove(entry, ec) && ec) return fail(io_error(entry, ec));
  }
  if (ec) return fail(io_error(folder, ec));
  return {};
}

}  // namespace tess::install
