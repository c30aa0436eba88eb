#pragma once
// The one way the core writes a file: whole, through a temporary file of its own beside it (fs/temporary.hpp)
// that is flushed to the disk and renamed over the target. A reader sees the old file or the complete new
// one, never a mix; a failed write leaves the old file untouched and no temporary file behind. The file
// is readable and writable by its owner only. Each write also removes the temporary files that killed
// writes left in its folder, except those a writer of this process holds.

#include <filesystem>
#include <string_view>

#include "error/core_error.hpp"
#include "platform/files.hpp"
#include "rt/pool.hpp"

namespace tess::fs {

// Creates the missing parent folders, then writes. Writers of one path never share a temporary file; the
// last rename wins. Failures are `Io` naming the parent folder (creating it), the temporary file (writing
// it) or the target (replacing it).
Status write_atomic(const std::filesystem::path& path, std::string_view bytes);
// The same with content produced piece by piece, so that it is never held whole in memory; a failure of
// `content` itself is returned as it is.
Status write_atomic(const std::filesystem::path& path, const platform::FileContent& content);

// write_atomic run on the blocking pool, waiting for it. A task that ends without an answer gives `Io` with
// an empty path and the task's failure as the cause.
Status write_atomic_blocking(rt::ThreadPool& blocking, std::filesystem::path path, std::string bytes);

}  // namespace tess::fs
