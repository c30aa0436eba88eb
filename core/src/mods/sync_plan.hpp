#pragma once
// The plan of a mods synchronisation: from the files wanted now, the files the previous lock placed and
// the hashes of what is on disk under those paths, the smallest set of changes that brings the instance in
// line: files to move (content already there under a path no longer wanted), files to delete (placed by an
// earlier run and no longer wanted) and files to download. Only paths a lock ever named are touched: a file
// the player put there by hand is neither moved nor deleted. Pure: no file is read.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "mods/records.hpp"

namespace tess::mods {

// Relative path of a managed file ("/"-separated, as a lock writes it) -> SHA-1 of its content, lower-case
// hex; only paths that hold a regular file.
using HashIndex = std::map<std::string, std::string, std::less<>>;

struct ModFilePlan {
  std::vector<std::string> downloads;                         // wanted paths, in wanted order
  std::vector<std::string> deletions;                         // previous paths, in previous order
  std::vector<std::pair<std::string, std::string>> renames;  // (from, to), in wanted order

  friend bool operator==(const ModFilePlan&, const ModFilePlan&) = default;
};

// `case_insensitive_paths` says whether the file system takes names that differ only in letter case for
// one file: then such a previous path is neither moved away nor deleted, as it is the wanted file itself.
ModFilePlan plan_mod_files(const std::vector<LockFile>& wanted, const std::vector<LockFile>& previous,
                           const HashIndex& hashes, bool case_insensitive_paths);

}  // namespace tess::mods
