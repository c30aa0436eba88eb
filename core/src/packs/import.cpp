#include "packs/import.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "fs/data_dir.hpp"
#include "fs/read_file.hpp"
#include "fs/write_atomic.hpp"
#include "imports/game_folders.hpp"
#include "imports/text.hpp"
#include "json/detail/utf8.hpp"
#include "json/json.hpp"
#include "log/log.hpp"
#include "options/seed.hpp"
#include "packs/enabled.hpp"
#include "packs/listing.hpp"
#include "routines/option_lines.hpp"

namespace tess::packs {

namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view kTarget = "tess_core::packs";

void warn(log::Message message) {
  std::string text = message.text;
  log::warn(kTarget, std::move(message), {{"message", std::move(text)}});
}

// A pack the launcher offered: <game folder>/<kind folder>/<name>, the pack itself no link (links are
// never offered, and a copy never follows one).
Status check_offered(const stdfs::path& pack, PackKind kind, std::span<const stdfs::path> offered) {
  const stdfs::path kind_folder = pack.parent_path();
  const stdfs::path game_folder = kind_folder.parent_path();
  std::error_code ec;
  const bool ok = pack.has_parent_path() && kind_folder.has_parent_path() &&
                  kind_folder.filename() == kind_folder_name(kind) &&
                  std::ranges::find(offered, game_folder) != offered.end() && !stdfs::is_symlink(pack, ec);
  if (ok) return {};
  return fail(invalid_data(
      fmt::format("{} is not a pack the launcher offered", imports::utf8_lossy(pack.native()))));
}

void remove_quietly(const stdfs::path& path) {
  std::error_code ec;
  stdfs::remove_all(path, ec);
}

// Copies the pack to its temporary name and renames it into place.
Status copy_pack(const stdfs::path& pack, const stdfs::path& temp, const stdfs::path& target) {
  std::error_code ec;
  const auto status = stdfs::status(pack, ec);
  if (ec) return fail(io_error_kind(pack, "pack not found"));
  Status copied;
  if (stdfs::is_directory(status)) {
    if (stdfs::exists(stdfs::symlink_status(temp, ec))) {
      stdfs::remove_all(temp, ec);
      if (ec) return fail(io_error(temp, ec));
    }
    copied = copy_pack_folder(pack, temp, 0);
  } else if (!stdfs::copy_file(pack, temp, stdfs::copy_options::overwrite_existing, ec)) {
    copied = fail(io_error(temp, ec));
  }
  if (!copied) {
    remove_quietly(temp);
    return copied;
  }
  stdfs::rename(temp, target, ec);
  if (ec) return fail(io_error(target, ec));
  return {};
}

bool enabled_in_source(PackKind kind, const stdfs::path& game_folder, const std::string& name) {
  if (kind == PackKind::Shader) return read_active_shader_pack(game_folder) == name;
  const std::vector<std::string> enabled = read_enabled_resource_packs(game_folder);
  return std::ranges::find(enabled, name) != enabled.end();
}

// The instance's own file as bytes: missing is empty, any other failure stops before it is replaced.
Result<std::string> existing_bytes(const stdfs::path& file) {
  Result<std::optional<std::string>> bytes = fs::read_file_if_exists(file);
  if (!bytes) return fail(bytes.error());
  return bytes->value_or("");
}

std::string joined_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text.append(line).push_back('\n');
  return text;
}

Result<std::vector<std::string>> enable_shader_pack(const stdfs::path& instance, const std::string& pack) {
  const stdfs::path file = instance / "config" / "iris.properties";
  Result<std::string> current = existing_bytes(file);
  if (!current) return fail(current.error());
  std::vector<std::string> lines;
  for (const std::string_view line : imports::split_lines(*current)) {
    if (routines::not_shader_option_line(line)) lines.emplace_back(line);
  }
  lines.push_back("shaderPack=" + pack);
  lines.emplace_back("enableShaders=true");
  if (Status written = fs::write_atomic(file, joined_lines(lines)); !written) return fail(written.error());
  return std::vector<std::string>{pack};
}

std::vector<std::string> read_pack_list(const stdfs::path& file, std::string_view value) {
  std::expected<std::vector<std::string>, json::JsonError> list =
      json::detail::valid_utf8(value) ? read_string_list_json(value) : json::read_bytes<std::vector<std::string>>(value);
  if (list) return std::move(*list);
  warn(log::formatted("{}: unreadable resourcePacks line ({}), starting from vanilla", file.native(),
                      list.error().to_string()));
  return {"vanilla"};
}

Result<std::vector<std::string>> enable_resource_packs(const launcher::Launcher& launcher, const stdfs::path& instance,
                                                       const std::vector<std::string>& packs) {
  if (Result<bool> seeded = options::seed_instance_options(launcher, instance); !seeded) return fail(seeded.error());
  const stdfs::path file = instance / "options.txt";
  Result<std::string> current = existing_bytes(file);
  if (!current) return fail(current.error());
  const std::vector<std::string_view> views = imports::split_lines(*current);
  std::vector<std::string> lines(views.begin(), views.end());
  const std::optional<std::size_t> at = resource_packs_line(views);
  std::vector<std::string> list =
      at ? read_pack_list(file, imports::trim(views[*at].substr(kResourcePacksKey.size())))
         : std::vector<std::string>{"vanilla"};
  std::vector<std::string> enabled;
  for (const std::string& pack : packs) {
    std::string entry = std::string(kPackEntryPrefix) + pack;
    if (std::ranges::find(list, entry) != list.end()) continue;
    list.push_back(std::move(entry));
    enabled.push_back(pack);
  }
  std::string line = std::string(kResourcePacksKey) + json::write_compact(list);
  if (at) {
    lines[*at] = std::move(line);
  } else {
    lines.push_back(std::move(line));
  }
  if (Status written = fs::write_atomic(file, joined_lines(lines)); !written) return fail(written.error());
  return enabled;
}

}  // namespace

Status copy_pack_folder(const stdfs::path& source, const stdfs::path& target, int depth) {
  if (depth > kDeepestPackFolder) {
    return fail(invalid_data(
        fmt::format("{}: folder nested deeper than {} levels", source.native(), kDeepestPackFolder + 1)));
  }
  std::error_code ec;
  stdfs::create_directories(target, ec);
  if (ec) return fail(io_error(target, ec));
  stdfs::directory_iterator it(source, ec);
  if (ec) return fail(io_error(source, ec));
  for (; it != stdfs::directory_iterator(); it.increment(ec)) {
    const stdfs::directory_entry& entry = *it;
    const stdfs::path to = target / entry.path().filename();
    if (entry.is_symlink(ec)) {
      warn(log::formatted("skipping symlink {} inside a pack", entry.path().native()));
      continue;
    }
    if (ec) return fail(io_error(source, ec));
    if (entry.is_directory(ec)) {
      if (Status copied = copy_pack_folder(entry.path(), to, depth + 1); !copied) return copied;
      continue;
    }
    if (!stdfs::copy_file(entry.path(), to, stdfs::copy_options::overwrite_existing, ec)) {
      return fail(io_error(to, ec));
    }
  }
  if (ec) return fail(io_error(source, ec));
  return {};
}

Result<PackImportResult> import_and_enable_pack(const launcher::Launcher& launcher, const system::KnownFolders& folders,
                                                std::string_view mode_id, PackKind kind,
                                                std::span<const std::string> paths) {
  Result<stdfs::path> instance = fs::instance_dir(launcher.data_dir(), mode_id);
  if (!instance) return fail(instance.error());
  const stdfs::path packs_folder = *instance / kind_folder_name(kind);
  std::error_code ec;
  stdfs::create_directories(packs_folder, ec);
  if (ec) return fail(io_error(packs_folder, ec));
  const std::vector<stdfs::path> offered = imports::list_game_folders(launcher.data_dir(), folders);

  PackImportResult result;
  std::vector<std::string> switch_on;
  for (const std::string& text : paths) {
    const stdfs::path pack(text);
    const stdfs::path file_name = pack.filename();
    if (file_name.empty() || file_name == "." || file_name == "..") continue;
    const std::string name = imports::utf8_lossy(file_name.native());

    if (Status ok = check_offered(pack, kind, offered); !ok) {
      warn(log::formatted("pack import refused: {}", core_error_display(ok.error())));
      result.failed.push_back({name, error_code(ok.error())});
      continue;
    }
    const stdfs::path target = packs_folder / file_name;
    if (stdfs::exists(target, ec)) {
      result.kept.push_back(name);
    } else if (Status copied = copy_pack(pack, packs_folder / (file_name.native() + ".part"), target); !copied) {
      warn(log::formatted("pack import failed: {}", core_error_display(copied.error())));
      result.failed.push_back({name, error_code(copied.error())});
      continue;
    } else {
      result.copied.push_back(name);
    }
    if (enabled_in_source(kind, pack.parent_path().parent_path(), name)) switch_on.push_back(name);
  }
  if (switch_on.empty()) return result;

  Result<std::vector<std::string>> enabled = kind == PackKind::Shader
                                                 ? enable_shader_pack(*instance, switch_on.front())
                                                 : enable_resource_packs(launcher, *instance, switch_on);
  if (!enabled) return fail(enabled.error());
  result.enabled = std::move(*enabled);
  return result;
}

}  // namespace tess::packs
