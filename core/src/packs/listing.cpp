#include "packs/listing.hpp"

#include <sodium.h>

#include <algorithm>
#include <set>

#include "fs/data_dir.hpp"
#include "fs/read_file.hpp"
#include "json/detail/utf8.hpp"
#include "imports/file_time.hpp"
#include "imports/game_folders.hpp"
#include "imports/text.hpp"
#include "packs/enabled.hpp"
#include "packs/zip_reader.hpp"
#include "routines/walkers.hpp"

namespace tess::packs {

namespace {

namespace stdfs = std::filesystem;

constexpr std::uint64_t kLargestIcon = 1'048'576;
constexpr std::uint64_t kLargestMeta = 4u << 20;

// What a candidate pack holds, read from its folder or archive.
struct PackContent {
  std::optional<PackMeta> meta;
  std::optional<std::string> icon;
  bool shaders = false;
};

PackContent read_folder_pack(const stdfs::path& folder) {
  PackContent content;
  if (auto text = imports::read_utf8_file(folder / "pack.mcmeta")) content.meta = parse_pack_mcmeta(*text);
  const stdfs::path icon = folder / "pack.png";
  std::error_code ec;
  if (stdfs::is_regular_file(icon, ec)) {
    const auto size = stdfs::file_size(icon, ec);
    if (!ec && size <= kLargestIcon) {
      if (auto bytes = fs::read_file(icon)) content.icon = png_data_url(*bytes);
    }
  }
  content.shaders = imports::is_folder(folder / "shaders");
  return content;
}

// "shaders/..." at the root or one folder down, as shader packs are zipped with or without their folder.
bool names_shaders(std::string_view name) {
  if (name.starts_with("shaders/")) return true;
  const auto slash = name.find('/');
  return slash != std::string_view::npos && name.substr(slash + 1).starts_with("shaders/");
}

std::optional<PackContent> read_zip_pack(const stdfs::path& file) {
  Result<ZipReader> zip = ZipReader::open(file);
  if (!zip) return std::nullopt;
  PackContent content;
  for (std::uint64_t i = 0; i < zip->entry_count() && !content.shaders; ++i) {
    if (const auto name = zip->entry_name(i)) content.shaders = names_shaders(*name);
  }
  if (const auto meta = zip->find("pack.mcmeta")) {
    if (auto bytes = zip->read(*meta, kLargestMeta); bytes && json::detail::valid_utf8(*bytes)) {
      content.meta = parse_pack_mcmeta(*bytes);
    }
  }
  if (const auto icon = zip->find("pack.png"); icon && icon->size <= kLargestIcon) {
    if (auto bytes = zip->read(*icon, kLargestIcon)) content.icon = png_data_url(*bytes);
  }
  return content;
}

bool ends_with_zip(std::string_view name) {
  if (name.size() < 4) return false;
  std::string tail(name.substr(name.size() - 4));
  std::ranges::transform(tail, tail.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
  return tail == ".zip";
}

// The packs of one game folder that qualify, in name order.
std::vector<PackSource> folder_packs(PackKind kind, const imports::GameFolder& folder,
                                     const std::optional<PackFormat>& game_format) {
  std::vector<std::string> enabled;
  if (kind == PackKind::Resource) {
    enabled = read_enabled_resource_packs(folder.path);
  } else if (auto active = read_active_shader_pack(folder.path)) {
    enabled.push_back(std::move(*active));
  }

  std::vector<PackSource> packs;
  routines::FolderWalker walker(folder.path / kind_folder_name(kind));
  while (std::optional<stdfs::directory_entry> entry = walker.next_entry()) {
    std::error_code ec;
    if (entry->is_symlink(ec) || ec) continue;
    const std::string name = entry->path().filename().native();
    const bool folder_pack = entry->is_directory(ec);
    std::optional<PackContent> content;
    if (folder_pack) {
      content = read_folder_pack(entry->path());
    } else if (ends_with_zip(name) && entry->is_regular_file(ec)) {
      content = read_zip_pack(entry->path());
    }
    if (!content) continue;
    if (kind == PackKind::Shader ? !content->shaders : !content->meta) continue;

    PackSource pack;
    pack.kind = kind;
    pack.source = folder.launcher;
    pack.profile = folder.instance;
    pack.name = name;
    pack.path = entry->path().native();
    pack.size_bytes = folder_pack ? routines::sum_dir_entry_sizes(entry->path()) : entry->file_size(ec);
    if (ec) pack.size_bytes = 0;
    if (kind == PackKind::Resource && content->meta) pack.description = content->meta->description;
    pack.icon = std::move(content->icon);
    if (content->meta) pack.format = content->meta->pack_format;
    pack.compat = kind == PackKind::Shader ? PackCompat::Unknown : pack_compat(content->meta, game_format);
    pack.enabled = std::ranges::find(enabled, name) != enabled.end();
    const auto written = entry->last_write_time(ec);
    pack.modified_ms = ec ? 0 : imports::unix_ms(written);
    packs.push_back(std::move(pack));
  }
  std::ranges::sort(packs, {}, &PackSource::name);
  return packs;
}

}  // namespace

std::string_view kind_folder_name(PackKind kind) {
  return kind == PackKind::Resource ? "resourcepacks" : "shaderpacks";
}

std::string png_data_url(std::string_view bytes) {
  std::string encoded(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(encoded.data(), encoded.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  encoded.resize(encoded.size() - 1);  // the terminating NUL
  return "data:image/png;base64," + encoded;
}

std::vector<PackSource> list_pack_sources(PackKind kind, const system::KnownFolders& folders,
                                          const stdfs::path& data_dir, std::span<const modes::GameMode> modes,
                                          std::string_view current_mode_id, std::optional<PackFormat> game_format) {
  std::vector<imports::GameFolder> game_folders = imports::find_other_launchers(folders);
  routines::OwnInstanceWalker own(data_dir, modes, std::string(current_mode_id));
  while (auto folder = routines::next_own_instance_source(own)) game_folders.push_back(std::move(*folder));

  const Result<stdfs::path> instance = fs::instance_dir(data_dir, current_mode_id);
  std::vector<PackSource> offered;
  std::set<std::string, std::less<>> names;
  for (const imports::GameFolder& folder : game_folders) {
    for (PackSource& pack : folder_packs(kind, folder, game_format)) {
      if (!names.insert(pack.name).second) continue;
      std::error_code ec;
      pack.already = instance && stdfs::exists(*instance / kind_folder_name(kind) / pack.name, ec);
      offered.push_back(std::move(pack));
    }
  }
  std::ranges::stable_sort(offered, std::ranges::greater{}, &PackSource::enabled);
  return offered;
}

}  // namespace tess::packs
