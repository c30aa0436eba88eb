#pragma once
// Loading a JSON file that has a default, shared by the settings and the accounts file: a missing file
// gives the default, a file that does not parse is moved aside (its name with ".broken" appended, replacing
// an earlier copy) with a warning and gives the default too; only a file that exists but cannot be read is
// an error.

#include <filesystem>
#include <string_view>

#include "error/core_error.hpp"
#include "fs/read_file.hpp"
#include "json/json.hpp"

namespace tess::config {

// Moves an unparsable file aside and says so (warning, target `tess_core::config`).
void quarantine_unparsable(const std::filesystem::path& path, const json::JsonError& error);

template <class T> Result<T> load_json_or_default(const std::filesystem::path& path) {
  Result<std::optional<std::string>> bytes = fs::read_file_if_exists(path);
  if (!bytes) return fail(bytes.error());
  if (!*bytes) return T{};
  std::expected<T, json::JsonError> parsed = json::read_bytes<T>(**bytes);
  if (parsed) return std::move(*parsed);
  quarantine_unparsable(path, parsed.error());
  return T{};
}

}  // namespace tess::config
