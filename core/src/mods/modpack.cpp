#include "mods/modpack.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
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
// A declared size is only a hint for the first buffer; a lying archive must not make us reserve gigabytes.
constexpr zip_uint64_t kLargestFirstBuffer = 16u << 20;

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

// The whole content of an opened entry, or the reader's message.
std::expected<std::string, std::string> read_entry(zip* archive, zip_uint64_t index, zip_file_t* file) {
  std::string content;
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive, index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) != 0) {
    content.reserve(static_cast<std::size_t>(std::min(stat.size, kLargestFirstBuffer)));
  }
  char buffer[64 * 1024];
  for (;;) {
    const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
    if (n < 0) return std::unexpected(std::string(zip_error_strerror(zip_file_get_error(file))));
    if (n == 0) return content;
    content.append(buffer, static_cast<std::size_t>(n));
  }
}

CoreError unsafe_path(std::string_view text) { return error::Mods{fmt::format("unsafe path in modpack: {}", text)}; }

struct OverrideEntry {
  zip_uint64_t index;
  path relative;
};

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
  const zip_int64_t index = zip_name_locate(z, std::string(kIndexName).c_str(), 0);
  if (index < 0) return fail(error::Mods{fmt::format("modpack has no index: {}", archive_message(z))});
  ZipFile entry(zip_fopen_index(z, static_cast<zip_uint64_t>(index), 0));
  if (!entry) return fail(error::Mods{fmt::format("modpack has no index: {}", archive_message(z))});
  auto text = read_entry(z, static_cast<zip_uint64_t>(index), entry.get());
  if (!text) return fail(io_error_kind(archive, std::move(text.error())));
  if (!json::detail::valid_utf8(*text)) return fail(io_error_kind(archive, "stream did not contain valid UTF-8"));
  auto parsed = read_pack_index_json(*text);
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

Status check_pack_paths(const PackIndex& index) {
  for (const auto& file : index.files) {
    if (auto ok = safe_relative_path(file.path); !ok) return fail(std::move(ok.error()));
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
  // Every name is checked before the first write, so a pack with one bad name leaves the instance as it was.
  std::vector<OverrideEntry> entries;
  for (std::string_view prefix : {kOverrides, kClientOverrides}) {
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
      const char* raw = zip_get_name(z, i, 0);
      if (raw == nullptr) return fail(error::Mods{fmt::format("unreadable modpack entry: {}", archive_message(z))});
      const std::string_view name = raw;
      if (name.ends_with('/') || name.ends_with('\\') || !name.starts_with(prefix)) continue;
      auto relative = safe_relative_path(name.substr(prefix.size()));
      if (!relative) return fail(std::move(relative.error()));
      entries.push_back(OverrideEntry{i, std::move(*relative)});
    }
  }
  std::size_t written = 0;
  for (const auto& entry : entries) {
    auto target = fs::confined_join(instance_dir, entry.relative);
    if (!target) return fail(std::move(target.error()));
    ZipFile file(zip_fopen_index(z, entry.index, 0));
    if (!file) return fail(error::Mods{fmt::format("unreadable modpack entry: {}", archive_message(z))});
    auto content = read_entry(z, entry.index, file.get());
    if (!content) return fail(io_error_kind(*target, std::move(content.error())));
    if (auto ok = fs::write_atomic(*target, *content); !ok) return fail(std::move(ok.error()));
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
