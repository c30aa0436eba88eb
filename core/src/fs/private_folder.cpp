/*
 * Takes the rights of group and others away from the launcher's folders and files, and logs a
 * warning instead of failing when that cannot be done. keep_to_owner closes one entry; own_folder
 * turns a folder link owned by this user into its target; make_private_folder creates a folder and
 * closes everything below it while the top still lets others in.
 */
#include "fs/private_folder.hpp"

#include <optional>

#include "log/log.hpp"
#include "platform/files.hpp"

namespace tess::fs {

namespace {

using std::filesystem::perms;

constexpr perms kOthers = perms::group_all | perms::others_all;

void warn(const std::filesystem::path& entry, const std::error_code& ec) {
  log::warn("tess_core::fs", "access of other users not removed",
            {{"path", entry.string()}, {"error", IoSource::os(ec.value()).message()}});
}

// The folder that `folder` names: itself, or the folder of the player's that a link in its place leads to;
// none for a link to a folder of someone else's.
std::optional<std::filesystem::path> own_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  // A status that cannot be read counts as not a link, so the path itself is used.
  if (!std::filesystem::is_symlink(std::filesystem::symlink_status(folder, ec))) return folder;
  if (!platform::owned_by_this_user(folder)) return std::nullopt;
  auto target = std::filesystem::canonical(folder, ec);
  if (ec) return std::nullopt;
  return target;
}

}  // namespace

void keep_to_owner(const std::filesystem::path& entry) {
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(entry, ec);
  if (ec) return warn(entry, ec);
  if (std::filesystem::is_symlink(status) || (status.permissions() & kOthers) == perms::none) return;
  // On failure the error_code overload of hard_link_count returns the largest value, which also
  // differs from 1, so the file is left alone.
  if (!std::filesystem::is_directory(status) && std::filesystem::hard_link_count(entry, ec) != 1) return;
  // Only the group and others bits go and the owner's bits stay: 0755 becomes 0700 and 0644
  // becomes 0600.
  std::filesystem::permissions(entry, kOthers, std::filesystem::perm_options::remove, ec);
  if (ec) warn(entry, ec);
}

void keep_folder_to_owner(const std::filesystem::path& folder) {
  if (const auto own = own_folder(folder)) keep_to_owner(*own);
}

Status make_private_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return fail(io_error(folder, ec));
  const auto own = own_folder(folder);
  if (!own) return {};
  const auto status = std::filesystem::status(*own, ec);
  // When the top folder is already closed the call ends here, so the recursive walk runs only
  // while the top still has others' rights.
  if (ec || (status.permissions() & kOthers) == perms::none) return {};
  keep_to_owner(*own);
  std::filesystem::recursive_directory_iterator it(*own, ec);
  for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    keep_to_owner(it->path());
  if (ec) warn(*own, ec);
  return {};
}

}  // namespace tess::fs
