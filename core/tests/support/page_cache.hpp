#pragma once
// What the kernel still holds of a file's written bytes without having put them on the disk. A file whose
// pages are all written back survives a power loss; one with unwritten pages may come back empty.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tess::test {

// The number of the file's cached pages that are dirty or being written back; none when the kernel cannot
// tell (it predates the cachestat call) or the file cannot be opened.
std::optional<std::uint64_t> unwritten_pages(const std::filesystem::path& file);
// The number of those pages whose write-back has not even started (being written back does not count).
std::optional<std::uint64_t> dirty_pages(const std::filesystem::path& file);

// Whether files in `folder` hold written pages until they are flushed, and a flush empties them: false on
// a kernel that cannot tell and on file systems that live in memory, where a flush changes nothing.
bool flushes_are_visible(const std::filesystem::path& folder);

}  // namespace tess::test
