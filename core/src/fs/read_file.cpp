#include "fs/read_file.hpp"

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

}  // namespace tess::fs
