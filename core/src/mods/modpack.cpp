#include "mods/modpack.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <utility>

#include "fs/data_dir.hpp"
#include "fs/safe_path.hpp"
#include "fs/write_atomic.hpp"
#include "json/detail/utf8.hpp"
#include "net/download.hpp"
#include "mods/version_choice.hpp"

namespace tess::mods {

namespace {

constexpr std::string_view kIndexName = "modrinth.index.json";
constexpr std::string_view kOverrides = "overrides/";
constexpr std::string_view kClientOverrides = "client-overrides/";

// What a pack's archive may unpack to, far above any genuine pack and far below what harms the machine.
// The network's index weighs 3.5 KiB and a pack of several hundred mods 0.1 MiB.
constexpr zip_uint64_t kLargestIndex = 8u << 20;
// Override files are configurations, options and the odd resource or shader pack: tens of MiB at most.
constexpr zip_uint64_t kLargestOverride = 1ull << 30;
constexpr zip_uint64_t kLargestOverrides = 4ull << 30;
// Deflate packs text three to ten times; a file that unpacks to more than a hundred times its packed size
// is a bomb (zeros pack a thousand times), once it is past a size where that could matter.
constexpr zip_uint64_t kLargestExpansion = 100;
constexpr zip_uint64_t kFreelyExpanding = 1u << 20;

std::string zip_code_message(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

std::string archive_message(zip* archive) { return zip_error_strerror(zip_get_error(archive)); }

struct ZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipFile = std::unique_ptr<zip_file_t, ZipFileCloser>;

// An entry's sizes as its archive declares them (a lying archive is caught while it unpacks).
struct DeclaredSizes {
  zip_uint64_t size = 0;
  zip_uint64_t packed = 0;
};

DeclaredSizes declared_sizes(zip* archive, zip_uint64_t index) {
  zip_stat_t stat;
  zip_stat_init(&stat);
  DeclaredSizes sizes;
  if (zip_stat_index(archive, index, 0, &stat) != 0) return sizes;
  if ((stat.valid & ZIP_STAT_SIZE) != 0) sizes.size = stat.size;
  if ((stat.valid & ZIP_STAT_COMP_SIZE) != 0) sizes.packed = stat.comp_size;
  return sizes;
}

// Hands the entry's content to `take` piece by piece, stopping with `too_large` once more than `limit`
// bytes came out whatever the archive declares. Failures of the reader are its message as `Io`.
Status unpack_entry(zip_file_t* file, const path& at, zip_uint64_t limit, const CoreError& too_large,
                    const std::function<Status(std::string_view)>& take) {
  char buffer[64 * 1024];
  zip_uint64_t unpacked = 0;
  for (;;) {
    const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
    if (n < 0) return fail(io_error_kind(at, zip_error_strerror(zip_file_get_error(file))));
    if (n == 0) return {};
    unpacked += static_cast<zip_uint64_t>(n);
    if (unpacked > limit) return fail(too_large);
    if (auto taken = take(std::string_view(buffer, static_cast<std::size_t>(n))); !taken) return taken;
  }
}

CoreError unsafe_path(std::string_view text) { return error::Mods{fmt::format("unsafe path in modpack: {}", text)}; }

// `what` ("modpack files", "modpack overrides") may not replace a file of the launcher's, named by `text`.
CoreError replaces_own_file(std::string_view what, std::string_view text) {
  return error::Mods{fmt::format("{} may not replace the launcher's own file: {}", what, text)};
}

// The instance's file at `relative`, unless the links on the way land it on one of the launcher's own.
Result<path> join_beside_own_files(const path& instance, const path& relative, std::string_view what,
                                   std::string_view text) {
  auto lands = fs::confined_landing(instance, relative);
  if (!lands) return fail(std::move(lands.error()));
  if (fs::is_instance_own_file(*lands)) return fail(replaces_own_file(what, text));
  return fs::confined_join(instance, relative);
}

struct OverrideEntry {
  zip_uint64_t index;
  std::string_view name;  // owned by the open archive
  path relative;
  DeclaredSizes declared;
};

// The most an override entry may unpack to, given what it packs to.
zip_uint64_t override_allowance(const DeclaredSizes& declared) {
  if (declared.packed >= kLargestOverride / kLargestExpansion) return kLargestOverride;
  return std::max(kFreelyExpanding, declared.packed * kLargestExpansion);
}

CoreError override_too_large(const OverrideEntry& entry) {
  return error::Mods{fmt::format("modpack entry {} is too large: more than {} bytes from {} packed", entry.name,
                                 override_allowance(entry.declared), entry.declared.packed)};
}

CoreError overrides_too_large() {
  return error::Mods{fmt::format("modpack overrides are too large: more than {} bytes in all", kLargestOverrides)};
}

}  // namespace

void ZipCloser::operator()(zip* archive) const { zip_discard(archive); }

Result<path> cached_pack_path(const path& data_dir, std::string_view sha1) {
  if (auto ok = fs::check_path_component(sha1, "modpack SHA-1"); !ok) return fail(std::move(ok.error()));
  return fs::modrinth_cache_dir(data_dir) / fmt::format("{}.mrpack", sha1);
}

Result<FetchedPack> fetch_modpack(const ModrinthClient& client, const path& data_dir, std::string_view game_version,
                                  std::string_view project) {
  auto versions = project_versions(client, project, game_version, kFabricLoader);
  if (!versions) return fail(std::move(versions.error()));
  auto release = first_release(*versions);
  if (!release) {
    return fail(error::Mods{fmt::format("no stable release of {} for Minecraft {}", project, game_version)});
  }
  auto file = primary_file(*release);
  if (!file) return fail(std::move(file.error()));
  auto archive = cached_pack_path(data_dir, file->hashes.sha1);
  if (!archive) return fail(std::move(archive.error()));
  const net::DownloadItem item{file->url, *archive, file->hashes.sha1, file->size};
  if (auto fetched = net::download_one(client.net, item); !fetched) return fail(std::move(fetched.error()));
  auto index = read_pack_index(*archive);
  if (!index) return fail(std::move(index.error()));
  if (auto checked = check_pack_paths(*index); !checked) return fail(std::move(checked.error()));
  LockPack pack{std::string(project), release->id, release->version_number, file->hashes.sha1, index->name};
  return FetchedPack{std::move(*index), std::move(pack), std::move(*archive)};
}

Result<ZipArchive> open_modpack(const path& archive) {
  const int fd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(io_error(archive, errno));
  int code = 0;
  zip* opened = zip_fdopen(fd, ZIP_RDONLY, &code);
  if (opened == nullptr) {
    ::close(fd);  // zip_fdopen keeps the descriptor only when it succeeds
    return fail(error::Mods{fmt::format("{} is not a readable modpack: {}", archive.string(), zip_code_message(code))});
  }
  return ZipArchive(opened);
}

Result<PackIndex> read_pack_index(const path& archive) {
  auto opened = open_modpack(archive);
  if (!opened) return fail(std::move(opened.error()));
  zip* z = opened->get();
  const zip_int64_t located = zip_name_locate(z, std::string(kIndexName).c_str(), 0);
  if (located < 0) return fail(error::Mods{fmt::format("modpack has no index: {}", archive_message(z))});
  const auto index = static_cast<zip_uint64_t>(located);
  const CoreError too_large = error::Mods{fmt::format("modpack index is too large: more than {} bytes", kLargestIndex)};
  const DeclaredSizes declared = declared_sizes(z, index);
  if (declared.size > kLargestIndex) return fail(too_large);
  ZipFile entry(zip_fopen_index(z, index, 0));
  if (!entry) return fail(error::Mods{fmt::format("modpack has no index: {}", archive_message(z))});
  std::string text;
  text.reserve(static_cast<std::size_t>(declared.size));
  auto read = unpack_entry(entry.get(), archive, kLargestIndex, too_large, [&](std::string_view piece) {
    text.append(piece);
    return Status{};
  });
  if (!read) return fail(std::move(read.error()));
  if (!json::detail::valid_utf8(text)) return fail(io_error_kind(archive, "stream did not contain valid UTF-8"));
  auto parsed = read_pack_index_json(text);
  if (!parsed) return fail(json::to_core_error(parsed.error()));
  return std::move(*parsed);
}

std::optional<std::string> pack_dependency(const PackIndex& index, std::string_view key) {
  auto found = index.dependencies.find(std::string(key));
  if (found == index.dependencies.end()) return std::nullopt;
  return found->second;
}

std::vector<PackFile> client_pack_files(const PackIndex& index) {
  std::vector<PackFile> files;
  for (const auto& file : index.files) {
    if (file.env && file.env->client == "unsupported") continue;
    files.push_back(file);
  }
  return files;
}

Result<path> safe_relative_path(std::string_view text) {
  if (text.empty() || text.ends_with('/') || text.ends_with('\\')) return fail(unsafe_path(text));
  std::string slashed(text);
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  if (slashed.front() == '/') return fail(unsafe_path(text));
  path result;
  std::string_view rest = slashed;
  while (!rest.empty()) {
    const auto cut = rest.find('/');
    const std::string_view part = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
    if (part.empty() || part == ".") continue;
    // A drive ("C:"), an alternate stream ("a:b") and NUL never name a plain file below the folder.
    if (part == ".." || part.find(':') != std::string_view::npos || part.find('\0') != std::string_view::npos) {
      return fail(unsafe_path(text));
    }
    result /= path(std::u8string(part.begin(), part.end()));
  }
  if (result.empty()) return fail(unsafe_path(text));
  return result;
}

Result<path> managed_relative_path(std::string_view text) {
  auto relative = safe_relative_path(text);
  if (relative && fs::is_instance_own_file(*relative)) return fail(replaces_own_file("modpack files", text));
  return relative;
}

Result<path> managed_file(const path& instance, std::string_view text) {
  auto relative = managed_relative_path(text);
  if (!relative) return fail(std::move(relative.error()));
  return join_beside_own_files(instance, *relative, "modpack files", text);
}

Status check_pack_paths(const PackIndex& index) {
  for (const auto& file : index.files) {
    if (auto ok = managed_relative_path(file.path); !ok) return fail(std::move(ok.error()));
  }
  return {};
}

std::optional<std::string> project_id_from_url(std::string_view url) {
  constexpr std::string_view kData = "/data/";
  const auto at = url.find(kData);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view piece = url.substr(at + kData.size());
  piece = piece.substr(0, piece.find('/'));
  if (piece.empty() || piece.size() > 32) return std::nullopt;
  const bool plain = std::all_of(piece.begin(), piece.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
  if (!plain) return std::nullopt;
  return std::string(piece);
}

Result<std::size_t> extract_pack_overrides(const path& archive, const path& instance_dir) {
  auto opened = open_modpack(archive);
  if (!opened) return fail(std::move(opened.error()));
  zip* z = opened->get();
  const zip_int64_t count = zip_get_num_entries(z, 0);
  // Every name and declared size is checked before the first write, so a pack with one bad entry leaves
  // the instance as it was.
  std::vector<OverrideEntry> entries;
  zip_uint64_t declared_total = 0;
  for (std::string_view prefix : {kOverrides, kClientOverrides}) {
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
      const char* raw = zip_get_name(z, i, 0);
      if (raw == nullptr) return fail(error::Mods{fmt::format("unreadable modpack entry: {}", archive_message(z))});
      const std::string_view name = raw;
      if (name.ends_with('/') || name.ends_with('\\') || !name.starts_with(prefix)) continue;
      auto relative = safe_relative_path(name.substr(prefix.size()));
      if (!relative) return fail(std::move(relative.error()));
      if (fs::is_instance_own_file(*relative)) return fail(replaces_own_file("modpack overrides", name));
      OverrideEntry entry{i, name, std::move(*relative), declared_sizes(z, i)};
      if (entry.declared.size > override_allowance(entry.declared)) return fail(override_too_large(entry));
      declared_total += entry.declared.size;
      if (declared_total > kLargestOverrides) return fail(overrides_too_large());
      entries.push_back(std::move(entry));
    }
  }
  std::size_t written = 0;
  zip_uint64_t unpacked_total = 0;
  for (const auto& entry : entries) {
    auto target = join_beside_own_files(instance_dir, entry.relative, "modpack overrides", entry.name);
    if (!target) return fail(std::move(target.error()));
    ZipFile file(zip_fopen_index(z, entry.index, 0));
    if (!file) return fail(error::Mods{fmt::format("unreadable modpack entry: {}", archive_message(z))});
    // Streamed into the file, so neither a large entry nor a lying one is ever held in memory.
    auto copied = fs::write_atomic(*target, [&](const platform::WriteBytes& write) {
      return unpack_entry(file.get(), *target, override_allowance(entry.declared), override_too_large(entry),
                          [&](std::string_view piece) -> Status {
                            unpacked_total += piece.size();
                            if (unpacked_total > kLargestOverrides) return fail(overrides_too_large());
                            return write(piece);
                          });
    });
    if (!copied) return fail(std::move(copied.error()));
    ++written;
  }
  return written;
}

std::vector<std::string> pack_mod_file_names(const std::vector<LockFile>& files) {
  std::vector<std::string> names;
  for (const auto& file : files) {
    if (file.origin != FileOrigin::Pack || !file.path.starts_with("mods/")) continue;
    std::string_view name = file.path;
    while (name.starts_with("mods/")) name.remove_prefix(5);
    names.emplace_back(name);
  }
  return names;
}

}  // namespace tess::mods
