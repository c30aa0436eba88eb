#pragma once
// Temporary files beside their targets. Every write of a file goes first to a name of its own,
// "<target>.<32 hexadecimal digits>.part", drawn at random for each write, so no two writers ever share a
// temporary file and nobody can place a file or a link there beforehand. A temporary name is held for this
// process while its file is written; a sweep of a folder removes only the temporary files no writer holds,
// the leftovers of a run that was killed.

#include <filesystem>
#include <string_view>

namespace tess::fs {

class TemporaryName {
 public:
  explicit TemporaryName(const std::filesystem::path& target);
  ~TemporaryName();
  TemporaryName(const TemporaryName&) = delete;
  TemporaryName& operator=(const TemporaryName&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Whether a file name has the form of a temporary file's name.
bool is_temporary_name(std::string_view file_name);

// Removes the files of `folder` (not below it) whose names are temporary names that no writer of this
// process holds. Best effort: a folder that cannot be read, or a file that cannot be removed, stays.
void remove_stale_temporaries(const std::filesystem::path& folder);

}  // namespace tess::fs
