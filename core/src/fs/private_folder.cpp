#include "fs/private_folder.hpp"

#include "log/log.hpp"

namespace tess::fs {

namespace {

using std::filesystem::perms;

constexpr perms kOthers = perms::group_all | perms::others_all;

void warn(const std::filesystem::path& entry, const std::error_code& ec) {
  log::warn("tess_core::fs", "access of other users not removed",
            {{"path", entry.string()}, {"error", IoSource::os(ec.value()).message()}});
}

}  // namespace

void keep_to_owner(const std::filesystem::path& entry) {
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(entry, ec);
  if (ec) return warn(entry, ec);
  if (std::filesystem::is_symlink(status) || (status.permissions() & kOthers) == perms::none) return;
  std::filesystem::permissions(entry, kOthers, std::filesystem::perm_options::remove, ec);
  if (ec) warn(entry, ec);
}

Status make_private_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return fail(io_error(folder, ec));
  const auto status = std::filesystem::status(folder, ec);
  if (ec || (status.permissions() & kOthers) == perms::none) return {};
  keep_to_owner(folder);
  std::filesystem::recursive_directory_iterator it(folder, ec);
  for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    keep_to_owner(it->path());
  if (ec) warn(folder, ec);
  return {};
}

}  // namespace tess::fs
