#pragma once
// The last stretch of a mods synchronisation: finds out by hashing what the managed paths hold, plans the
// changes (mods/sync_plan.hpp) and applies them in a fixed order: moves, deletions, downloads, the
// modpack's override files when the pack version changed, and last the new lock. The lock is written only
// when everything before it succeeded, so until a run ends well the previous lock stays and the next run
// starts again from it.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "error/core_error.hpp"
#include "install/progress.hpp"
#include "mods/records.hpp"
#include "net/client.hpp"

namespace tess::mods {

// File names on this system differ by letter case: Foo.jar and foo.jar are two files.
inline constexpr bool kCaseInsensitiveFileNames = false;

struct Reconciliation {
  std::filesystem::path data_dir;
  std::string mode_id;
  std::vector<LockFile> wanted;      // pack files, the mode's client mod, player files: the new lock's files
  std::vector<std::string> unresolved;
  std::optional<ModsLock> previous;  // the lock read at the start of the run
  LockPack pack;                     // the pack of this run
  std::filesystem::path archive;     // its .mrpack, whose overrides may be extracted
  std::string game_version;
  std::string loader_version;
};

// Downloads race `net`'s token and send their counts to `progress`. A path of the previous lock that does
// not stay inside the instance, or names one of the launcher's own files there, is left alone, as if no
// lock had named it.
Status reconcile_mod_files(const net::NetContext& net, const Reconciliation& run,
                           const install::ProgressSink& progress);

}  // namespace tess::mods
