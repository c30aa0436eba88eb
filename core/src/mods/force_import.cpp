#include "mods/force_import.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "fs/data_dir.hpp"
#include "routines/walkers.hpp"

namespace tess::mods {

namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view kDisabled = ".disabled";

// The jar itself, links resolved, must lie directly in one of the offered mods folders.
Status check_offered(const stdfs::path& jar, const std::string& name, std::span<const stdfs::path> offered) {
  std::error_code ec;
  const stdfs::path real = stdfs::canonical(jar, ec);
  const bool inside = !ec && routines::is_mod_file(name) && std::any_of(offered.begin(), offered.end(), [&](const stdfs::path& f) {
    std::error_code folder_ec;
    const stdfs::path folder = stdfs::canonical(f, folder_ec);
    return !folder_ec && real.parent_path() == folder;
  });
  if (inside) return {};
  return fail(invalid_data(fmt::format("{} is not a mod jar the launcher offered", jar.string())));
}

}  // namespace

Result<std::vector<std::string>> copy_mod_jars(const stdfs::path& data_dir, std::string_view mode_id,
                                               std::span<const std::string> paths,
                                               std::span<const stdfs::path> offered_folders) {
  auto mods_dir = fs::instance_mods_dir(data_dir, mode_id);
  if (!mods_dir) return fail(std::move(mods_dir.error()));
  std::error_code ec;
  stdfs::create_directories(*mods_dir, ec);
  if (ec) return fail(io_error(*mods_dir, ec));

  std::vector<std::string> copied;
  for (const auto& text : paths) {
    const stdfs::path jar(text);
    const std::string name = jar.filename().string();
    if (name.empty()) continue;
    if (!stdfs::is_regular_file(jar, ec)) return fail(io_error_kind(jar, "jar not found"));
    if (auto offered = check_offered(jar, name, offered_folders); !offered) return fail(std::move(offered.error()));
    const std::string target_name = name.ends_with(kDisabled) ? name.substr(0, name.size() - kDisabled.size()) : name;
    const stdfs::path target = *mods_dir / target_name;
    if (stdfs::exists(stdfs::symlink_status(target, ec))) continue;
    const stdfs::path temp = *mods_dir / (target_name + ".part");
    stdfs::copy_file(jar, temp, stdfs::copy_options::overwrite_existing, ec);
    if (ec) return fail(io_error(temp, ec));
    stdfs::rename(temp, target, ec);
    if (ec) return fail(io_error(target, ec));
    copied.push_back(target_name);
  }
  return copied;
}

}  // namespace tess::mods
