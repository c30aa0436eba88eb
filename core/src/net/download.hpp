#pragma once
// The download engine: puts files from the web onto disk, one or a batch at a time. A file already in place
// that matches what is expected is kept without any request. Otherwise the body streams to a temporary file
// of its own beside the target (a fresh temporary name per attempt, fs/temporary.hpp) while its SHA-1 is
// computed, and takes the target's place by a rename only once checked; a target is never left half written
// and no temporary file outlives its attempt. A placed file's write-back to the disk starts at once, unwaited
// (fs/write_back.hpp), so that the flush before a marker that vouches for it finds little left to write. The
// first download of a batch into a folder removes the temporary files that a killed run left there (never one
// that a writer of this process holds). A body is never taken past the item's size, or past
// kLargestUndeclaredDownload when the item gives none, and an attempt lasts no longer than that size allows
// at the client's minimum rate shared by the batch's transfers. Failures that may pass (no response, a
// broken body, 429 and 5xx) are tried three times in all. A batch runs up to eight transfers at once on one
// curl multi handle, driven by the calling thread; the minimum rate applies to them together. A cancelled
// batch ends at once: the write-backs it queued are dropped.
//
// Targets are taken as given: callers that build them from downloaded metadata confine them first
// (fs::confined_join).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "error/core_error.hpp"
#include "net/client.hpp"
#include "net/headers.hpp"

namespace tess::net {

struct DownloadItem {
  std::string url;
  std::filesystem::path path;
  std::optional<std::string> sha1;   // hexadecimal, compared ignoring case
  std::optional<std::uint64_t> size;  // decides keep-or-fetch, counts bytes and caps the body
};

// The most bytes taken for an item without a size: the files fetched without one (mod jars whose pack
// gives no size, version files, the launcher's own executable) weigh tens of MiB at most.
inline constexpr std::uint64_t kLargestUndeclaredDownload = 1ull << 30;

// The "files" counts of installation progress.
struct FilesProgress {
  std::uint64_t done_files = 0;
  std::uint64_t total_files = 0;
  std::uint64_t done_bytes = 0;
  std::uint64_t total_bytes = 0;
  friend bool operator==(const FilesProgress&, const FilesProgress&) = default;
};

using ProgressSink = std::function<void(const FilesProgress&)>;

inline constexpr int kDownloadAttempts = 3;
inline constexpr std::size_t kFilesInFlight = 8;

// Told of each piece of a 2xx body once it is written, with that response's headers; a retried attempt
// starts telling again from its first piece.
using PieceObserver = std::function<void(const Headers& headers, std::size_t piece_size)>;

// True when the file was fetched, false when the file in place was kept.
Result<bool> download_one(const NetContext& ctx, const DownloadItem& item);
Result<bool> download_one(const NetContext& ctx, const DownloadItem& item, const PieceObserver& observer);

// Reports {0, total files, 0, total bytes} before any work, then once after each item that ends well (in the
// order they end). The first failure ends the batch: items in flight are given up, later ones never start,
// and nothing more is reported.
Status download_all(const NetContext& ctx, std::span<const DownloadItem> items, const ProgressSink& progress);

// The wait after failed attempt `attempt` (1-based): the server's delay cut to the client's cap when it
// gave one, else the client's base delay times the attempt.
std::chrono::milliseconds retry_wait(const ClientSettings& settings, int attempt,
                                     std::optional<std::uint64_t> server_delay_seconds);

}  // namespace tess::net
