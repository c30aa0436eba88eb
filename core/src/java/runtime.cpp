/*
 * Provides a component's Java runtime under the data folder. ensure_java_runtime looks up the
 * platform key and the component in the runtime index and returns the installed executable when
 * the marker matches the first build's version name. Otherwise it installs: it downloads the
 * manifest and plans folders, files and links from it, downloads the files, sets executables and
 * places the links. It then removes any link that leads out of the runtime and writes the marker
 * last. forget_runtime_markers deletes every marker, so no runtime matches the index again until
 * it is reinstalled.
 */
#include "java/runtime.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fs/data_dir.hpp"
#include "fs/read_file.hpp"
#include "fs/safe_path.hpp"
#include "install/marker.hpp"
#include "java/records.hpp"
#include "log/log.hpp"
#include "net/download.hpp"
#include "net/get_json.hpp"

namespace tess::java {

namespace {

constexpr std::string_view kTarget = "tess_core::java";
// The marker file in each runtime folder; it holds the installed build's version name.
constexpr std::string_view kMarkerName = ".version";

bool executable_present(const path& file) {
  std::error_code ec;
  return std::filesystem::is_regular_file(file, ec);
}

// Whether `inner` is `outer` or lies below it; both canonical.
bool lies_within(const path& outer, const path& inner) {
  // Compares whole path components: outer /a/b holds /a/b/c because outer runs out first, but not
  // /a/bc, which differs at "bc".
  auto [o, i] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
  return o == outer.end();
}

CoreError link_outside(std::string_view entry, std::string_view target) {
  return invalid_data(fmt::format("runtime manifest links {} outside the runtime: {}", entry, target));
}

struct PlannedLink {
  std::string entry;
  path location;
  std::string target;
};

// What the manifest asks for, with its folders already made: the files to download, which of them are
// executable, and the links to place once the files are in.
struct Plan {
  std::vector<net::DownloadItem> downloads;
  std::vector<path> executables;
  std::vector<PlannedLink> links;
};

// Folders are created while the plan is built, so they exist before any file download or link
// needs them.
Result<Plan> plan_runtime(const path& runtime, const RuntimeManifest& manifest) {
  Plan plan;
  for (const auto& [entry, file] : manifest.files) {
    Result<path> target = runtime_path_inside(runtime, entry);
    if (!target) return fail(target.error());
    if (std::holds_alternative<RuntimeDirectory>(file.value)) {
      std::error_code ec;
      std::filesystem::create_directories(*target, ec);
      if (ec) return fail(io_error(*target, ec));
    } else if (const auto* regular = std::get_if<RuntimeRegularFile>(&file.value)) {
      const install::DownloadInfo& raw = regular->downloads.raw;
      plan.downloads.push_back(net::DownloadItem{raw.url, *target, raw.sha1, raw.size});
      if (regular->executable) plan.executables.push_back(*target);
    } else {
      const auto& link = std::get<RuntimeLink>(file.value);
      // A lexical check against the link's own folder: entry bin/java with target ../lib/x goes
      // depth 1, 0, 1, 2 and passes, while ../../x falls below zero and fails.
      if (!stays_inside(path(entry).parent_path(), link.target)) return fail(link_outside(entry, link.target));
      plan.links.push_back(PlannedLink{entry, *target, link.target});
    }
  }
  return plan;
}

Status make_executable(const path& file) {
  std::error_code ec;
  // A link in place of a file was not made by this manifest's download; only real files change mode.
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(file, ec))) return {};
  // Sets the mode to rwxr-xr-x outright instead of adding bits to the downloaded file's mode.
  std::filesystem::permissions(file, std::filesystem::perms(0755), std::filesystem::perm_options::replace,
                               ec);
  if (ec) return fail(io_error(file, ec));
  return {};
}

bool link_in_place(const PlannedLink& link) {
  std::error_code ec;
  if (!std::filesystem::is_symlink(std::filesystem::symlink_status(link.location, ec))) return false;
  const path target = std::filesystem::read_symlink(link.location, ec);
  // The stored link text must equal the planned target as a path; a link pointing elsewhere is not
  // in place.
  return !ec && target == path(link.target);
}

// Whether the path, once every link on the way is followed, lies within `root` (canonical).
Result<bool> resolves_within(const path& root, const path& file) {
  std::error_code ec;
  // weakly_canonical follows every link that exists on the way and normalizes the rest, so a link
  // folder placed earlier is seen through.
  const path resolved = std::filesystem::weakly_canonical(file, ec);
  if (ec) return fail(io_error(file, ec));
  return lies_within(root, resolved);
}

// Places the link, unless its folder (reached through links placed before it) lies outside the runtime:
// nothing outside `root` is ever created or removed.
Status place_link(const path& root, const PlannedLink& link) {
  // Checked before anything is created: a link folder that leads outside stops here, so
  // create_directories below never runs outside root.
  auto inside = resolves_within(root, link.location.parent_path());
  if (!inside) return fail(inside.error());
  if (!*inside) return fail(link_outside(link.entry, link.target));
  if (link_in_place(link)) return {};
  std::error_code ec;
  // Whatever already stands at the location, a file or a stale link, is removed before the link is
  // made.
  if (std::filesystem::exists(std::filesystem::symlink_status(link.location, ec))) {
    std::filesystem::remove(link.location, ec);
    if (ec) return fail(io_error(link.location, ec));
  }
  std::filesystem::create_directories(link.location.parent_path(), ec);
  if (ec) return fail(io_error(link.location.parent_path(), ec));
  std::filesystem::create_symlink(link.target, link.location, ec);
  // Every mode shares the runtime: another install of it may have placed the very same link meanwhile.
  if (ec && !(ec == std::errc::file_exists && link_in_place(link))) return fail(io_error(link.location, ec));
  return {};
}

// Each link checked alone cannot see the others: one pointing at a folder may carry another out. Once the
// links are placed (or their placing failed), every one that leads outside the runtime is removed again,
// so none is left for a later install to meet; the first of them is the error.
Status remove_links_leading_out(const path& root, const std::vector<PlannedLink>& links) {
  std::optional<CoreError> first;
  for (const PlannedLink& link : links) {
    auto folder_inside = resolves_within(root, link.location.parent_path());
    if (!folder_inside) return fail(folder_inside.error());
    // place_link refused a folder outside root before making anything, so only the error is kept.
    if (!*folder_inside) {  // never placed: nothing of it to remove
      if (!first) first = link_outside(link.entry, link.target);
      continue;
    }
    std::error_code ec;
    // Only links are checked; a location that is no link was never placed by this code.
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(link.location, ec))) continue;
    auto inside = resolves_within(root, link.location);
    if (!inside) return fail(inside.error());
    // Following this link, and any others it passes, still ends inside root.
    if (*inside) continue;
    std::filesystem::remove(link.location, ec);
    if (ec) return fail(io_error(link.location, ec));
    if (!first) first = link_outside(link.entry, link.target);
  }
  if (first) return fail(std::move(*first));
  return {};
}

Status install_runtime(const net::NetContext& ctx, const path& data, const path& runtime, std::string_view component,
                       const RuntimeEntry& entry, const install::ProgressSink& progress) {
  Result<path> manifest_file = runtime_manifest_path(data, component);
  if (!manifest_file) return fail(manifest_file.error());
  const install::DownloadInfo& ref = entry.manifest;
  if (auto fetched = net::download_one(ctx, net::DownloadItem{ref.url, *manifest_file, ref.sha1, ref.size});
      !fetched) {
    return fail(fetched.error());
  }
  Result<std::string> bytes = fs::read_file(*manifest_file);
  if (!bytes) return fail(bytes.error());
  Result<RuntimeManifest> manifest = json::parse<RuntimeManifest>(*bytes);
  if (!manifest) return fail(manifest.error());

  Result<Plan> plan = plan_runtime(runtime, *manifest);
  if (!plan) return fail(plan.error());
  // A failed download ends the install before any mode change or link, and before the marker.
  if (Status ok = net::download_all(ctx, plan->downloads, install::files_progress(progress)); !ok) return ok;
  for (const path& file : plan->executables) {
    if (Status ok = make_executable(file); !ok) return ok;
  }
  std::error_code ec;
  // lies_within compares canonical paths, so root must be canonical too, or a runtime reached
  // through a linked folder would look outside itself.
  const path root = std::filesystem::weakly_canonical(runtime, ec);
  if (ec) return fail(io_error(runtime, ec));
  Status placed;
  for (const PlannedLink& link : plan->links) {
    placed = place_link(root, link);
    if (!placed) break;
  }
  // Runs even after a failed placement, so links already placed are still checked. Its own error
  // takes precedence over the placement error.
  if (Status inside = remove_links_leading_out(root, plan->links); !inside) return inside;
  if (!placed) return placed;
  // The marker is written last, so an install cut short leaves no matching marker and is redone on
  // the next call.
  return install::write_marker(runtime / kMarkerName, entry.version.name, runtime);
}

}  // namespace

Result<path> runtime_manifest_path(const path& data, std::string_view component) {
  // The component becomes a file name, so it must pass as a single path component.
  if (Status ok = fs::check_path_component(component, "Java component"); !ok) return fail(ok.error());
  return fs::java_runtimes_dir(data) / "manifests" / (std::string(component) + ".json");
}

Result<path> ensure_java_runtime(const net::NetContext& ctx, const path& data, const platform::Platform& platform,
                                 const endpoints::MojangEndpoints& endpoints, std::string_view component,
                                 const install::ProgressSink& progress) {
  const auto unavailable = [&] { return fail(error::JavaUnavailable{std::string(component)}); };
  // An empty key means the index offers nothing for this platform.
  if (platform.java_platform_key.empty()) return unavailable();
  Result<path> runtime = fs::java_runtime_dir(data, component);
  if (!runtime) return fail(runtime.error());
  const path marker = *runtime / kMarkerName;
  const path java = *runtime / platform.java_executable;

  Result<RuntimeIndex> index = net::get_json<RuntimeIndex>(ctx, endpoints.java_runtime_index_url);
  if (!index) {
    // Without the index, any marker together with an executable is enough; the version cannot be
    // compared.
    if (install::read_marker_text(marker) && executable_present(java)) {
      log::warn(kTarget, "JRE index unreachable, using the installed runtime",
                {{"error", core_error_display(index.error())}, {"component", std::string(component)}});
      return java;
    }
    return fail(index.error());
  }

  const auto platform_entries = index->find(platform.java_platform_key);
  if (platform_entries == index->end()) return unavailable();
  const auto builds = platform_entries->second.find(std::string(component));
  if (builds == platform_entries->second.end() || builds->second.empty()) return unavailable();
  // Only the first build listed for the component is considered.
  const RuntimeEntry& entry = builds->second.front();

  // read_marker_text gives none when there is no marker, which never equals the name, so a missing
  // marker always leads to an install.
  if (install::read_marker_text(marker) == entry.version.name && executable_present(java)) return java;
  if (Status ok = install_runtime(ctx, data, *runtime, component, entry, progress); !ok) return fail(ok.error());
  return java;
}

bool stays_inside(const path& base, const path& relative) {
  if (relative.has_root_path()) return false;
  // Depth starts at the number of components in base; with an empty base it is 0, so any ".." that
  // climbs above the start fails.
  std::size_t depth = std::distance(base.begin(), base.end());
  for (const path& part : relative) {
    // Empty parts, as from a trailing slash, and "." leave the depth unchanged.
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (depth == 0) return false;
      --depth;
    } else {
      ++depth;
    }
  }
  return true;
}

Result<path> runtime_path_inside(const path& runtime, std::string_view relative) {
  const path rel(relative);
  // Checked against an empty base: "a/../.." fails, while "a/../b" passes.
  if (relative.empty() || !stays_inside(path(), rel)) {
    return fail(invalid_data(fmt::format("runtime manifest names a path outside the runtime: {}", relative)));
  }
  const path normal = rel.lexically_normal();
  // A path like "a/.." normalizes to ".", which means the runtime folder itself.
  if (normal.empty() || normal == ".") return runtime;
  return fs::confined_join(runtime, normal);
}

Status forget_runtime_markers(const path& data) {
  const path folder = fs::java_runtimes_dir(data);
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  // With no runtimes folder there is no marker to forget.
  if (ec == std::errc::no_such_file_or_directory) return {};
  if (ec) return fail(io_error(folder, ec));
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const path marker = it->path() / kMarkerName;
    // remove returns false without an error when the marker is missing; not_a_directory comes from
    // entries that are plain files rather than runtime folders.
    if (!std::filesystem::remove(marker, ec) && ec && ec != std::errc::not_a_directory &&
        ec != std::errc::no_such_file_or_directory) {
      return fail(io_error(marker, ec));
    }
    // Cleared so that an error left by remove is not mistaken for an error from increment.
    ec.clear();
  }
  // Here ec can only come from increment, which ended the loop early.
  if (ec) return fail(io_error(folder, ec));
  return {};
}

}  // namespace tess::java
