/*
 * Reads whole files through platform::read_whole_file and turns failures into Io errors naming the
 * path. Other variants report a missing file as none, or refuse anything but a regular file before
 * opening it.
 */
#include "fs/read_file.hpp"

#include <cerrno>

#include "platform/files.hpp"
#include "platform/os_error.hpp"

namespace tess::fs {

Result<std::string> read_file(const std::filesystem::path& path) {
  auto r = platform::read_whole_file(path);
  if (!r) return fail(io_error(path, r.error()));
  return std::move(*r);
}

Result<std::optional<std::string>> read_file_if_exists(const std::filesystem::path& path) {
  auto r = platform::read_whole_file(path);
  if (r) return std::optional<std::string>(std::move(*r));
  if (platform::is_not_found_error(r.error())) return std::optional<std::string>();
  return fail(io_error(path, r.error()));
}

Result<std::optional<std::string>> read_regular_file_if_exists(const std::filesystem::path& path) {
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  // The error_code overload of status also sets ec for a missing path, so the not_found check must
  // come first; otherwise a missing file would become Io.
  if (status.type() == std::filesystem::file_type::not_found) return std::optional<std::string>();
  if (ec) return fail(io_error(path, ec));
  if (!std::filesystem::is_regular_file(status)) return fail(io_error_kind(path, "not a regular file"));
  return read_file_if_exists(path);
}

Result<std::string> read_regular_file(const std::filesystem::path& path) {
  Result<std::optional<std::string>> bytes = read_regular_file_if_exists(path);
  if (!bytes) return fail(std::move(bytes.error()));
  // When nothing has the name the result is Io with ENOENT, so the message matches the one
  // read_file gives for a missing file.
  if (!*bytes) return fail(io_error(path, ENOENT));
  return std::move(**bytes);
}

}  // namespace tess::fs
