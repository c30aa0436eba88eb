#pragma once
// Lazy walks over one folder listing. Each call yields the next item that passes the walk's rule; entries
// that cannot be read are skipped silently, names that are not valid UTF-8 are skipped with a warning (they
// could not be shown or sent as text), and an exhausted walk stays exhausted.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tess::routines {

class FolderWalker {
 public:
  // A folder that cannot be listed gives an empty walk.
  explicit FolderWalker(const std::filesystem::path& folder);

  // The next entry whose name is valid UTF-8, or none once the listing is exhausted.
  std::optional<std::filesystem::directory_entry> next_entry();

 private:
  std::filesystem::path folder_;
  std::filesystem::directory_iterator it_;
};

// Whether a file name is that of a mod: it ends with ".jar" or ".jar.disabled" (case-sensitive).
bool is_mod_file(std::string_view name);

// The next name of a regular file (links followed) that is a mod file.
std::optional<std::string> next_mod_file_name(FolderWalker& walker);
// The next full path of a folder (links followed).
std::optional<std::filesystem::path> next_subdirectory(FolderWalker& walker);
// The next entry name other than `except`.
std::optional<std::string> next_entry_name(FolderWalker& walker, std::string_view except);

// The size of a folder's contents: each entry counts its own listed size (a link counts as the link, not
// what it points to), except a real folder, which counts its contents walked the same way. A folder that
// cannot be listed counts 0.
std::uint64_t sum_dir_entry_sizes(const std::filesystem::path& folder);

}  // namespace tess::routines
