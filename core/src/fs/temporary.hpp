#pragma once
// Temporary files beside their targets. Every write of a file goes first to a name of its own,
// "<target>.tess-<pid>-<start>-<32 hexadecimal digits>.part": the writing process (its id and its start
// time, which tell it from a later process given the same id) and digits drawn at random for each write,
// so no two writers ever share a temporary file and nobody can place a file or a link there beforehand.
// A sweep of a folder removes only what the launcher itself left there: its regular files of that form
// whose writer has ended (or is this process, which holds the names its writers use), in a folder its
// user owns. A file of the player's, whatever its name, a link, a folder, and the file a launcher that is
// still quitting writes, stay.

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

// Removes the temporary files of `folder` (not below it) that the launcher left: regular files whose
// writer has ended, or that no writer of this process holds. Best effort: a folder that cannot be read or
// that another user owns, or a file that cannot be removed, stays.
void remove_stale_temporaries(const std::filesystem::path& folder);

}  // namespace tess::fs
