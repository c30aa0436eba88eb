/*
 * Lists folders lazily through FolderWalker, whose next_entry passes over names that are not
 * UTF-8. The mod-file, subfolder and name filters pull entries from it one call at a time.
 * sum_dir_entry_sizes lists on its own and recurses into real folders.
 */
#include "routines/walkers.hpp"

#include <fmt/format.h>

#include "json/detail/utf8.hpp"
#include "log/log.hpp"
#include "platform/files.hpp"

namespace tess::routines {

namespace {

std::string name_of(const std::filesystem::directory_entry& e) { return e.path().filename().native(); }

}  // namespace

FolderWalker::FolderWalker(const std::filesystem::path& folder) : folder_(folder) {
  std::error_code ec;
  it_ = std::filesystem::directory_iterator(folder, ec);
  // A failed open leaves the end iterator, so the first next_entry returns none.
  if (ec) it_ = std::filesystem::directory_iterator();
}

std::optional<std::filesystem::directory_entry> FolderWalker::next_entry() {
  while (it_ != std::filesystem::directory_iterator()) {
    std::filesystem::directory_entry entry = *it_;
    std::error_code ec;
    // The entry is copied before stepping, so it can still be returned. A failed step resets to
    // the end, so the walk stops after this entry instead of stepping again.
    it_.increment(ec);
    if (ec) it_ = std::filesystem::directory_iterator();
    if (json::detail::valid_utf8(name_of(entry))) return entry;
    log::warn("tess_core::fs", "skipping a file name that is not UTF-8",
              {{"folder", folder_.native()}, {"name", fmt::format("{:?}", name_of(entry))}});
  }
  return std::nullopt;
}

bool is_mod_file(std::string_view name) { return name.ends_with(".jar") || name.ends_with(".jar.disabled"); }

std::optional<std::string> next_mod_file_name(FolderWalker& walker) {
  while (auto entry = walker.next_entry()) {
    std::error_code ec;
    std::string name = name_of(*entry);
    // The name is tested first, so only candidates cost a type query. An error from
    // is_regular_file reads as false, and the entry is passed over.
    if (is_mod_file(name) && entry->is_regular_file(ec)) return name;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> next_subdirectory(FolderWalker& walker) {
  while (auto entry = walker.next_entry()) {
    std::error_code ec;
    // A type query that fails reads as not a folder, and the entry is passed over.
    if (entry->is_directory(ec)) return entry->path();
  }
  return std::nullopt;
}

std::optional<std::string> next_entry_name(FolderWalker& walker, std::string_view except) {
  while (auto entry = walker.next_entry()) {
    std::string name = name_of(*entry);
    if (name != except) return name;
  }
  return std::nullopt;
}

std::uint64_t sum_dir_entry_sizes(const std::filesystem::path& folder) {
  std::uint64_t total = 0;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  // The first open or step error ends the loop and keeps the sum so far.
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::filesystem::directory_entry& entry = *it;
    std::error_code kind_ec;
    // is_symlink looks at the link itself, so a link to a folder is sized by own_size rather than
    // followed.
    if (entry.is_directory(kind_ec) && !entry.is_symlink(kind_ec)) {
      total += sum_dir_entry_sizes(entry.path());
    } else if (std::optional<std::uint64_t> size = platform::own_size(entry.path())) {
      total += *size;
    }
  }
  return total;
}

}  // namespace tess::routines
