#include "net/download.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <list>
#include <memory>
#include <system_error>
#include <unordered_set>

#include "fs/temporary.hpp"
#include "fs/write_back.hpp"
#include "log/log.hpp"
#include "net/hash.hpp"
#include "net/headers.hpp"
#include "net/transfer.hpp"

namespace tess::net {

namespace {

constexpr std::string_view kTarget = "tess_core::net";
using Clock = detail::Clock;

// The temporary file of one attempt. Until it is committed, destroying it closes and deletes the file.
class PartFile {
 public:
  explicit PartFile(const std::filesystem::path& target) : name_(target) {}
  ~PartFile() {
    if (fd_ >= 0) ::close(fd_);
    if (created_) ::unlink(name_.path().c_str());
  }
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  Status create() {
    fd_ = ::open(name_.path().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) return fail(io_error(name_.path(), errno));
    created_ = true;
    return {};
  }

  Status write(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail(io_error(name_.path(), errno));
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
  }

  // Closes the file and renames it over the target, then hands a copy of its descriptor to `write_back`;
  // on failure the file is deleted.
  Status commit(const std::filesystem::path& target, fs::WriteBack& write_back) {
    const int fd = std::exchange(fd_, -1);
    const int copy = ::dup(fd);  // none when the process is out of descriptors: no head start then
    Status placed = place(fd, target);
    if (copy >= 0 && placed) {
      write_back.start(copy);
    } else if (copy >= 0) {
      ::close(copy);
    }
    return placed;
  }

 private:
  Status place(int fd, const std::filesystem::path& target) {
    if (::close(fd) != 0) return fail(io_error(name_.path(), errno));
    if (::rename(name_.path().c_str(), target.c_str()) != 0) return fail(io_error(target, errno));
    created_ = false;
    return {};
  }

  fs::TemporaryName name_;
  int fd_ = -1;
  bool created_ = false;
};

// Whether the file in place can stay: it must be a regular file matching the size, then the SHA-1, when
// given; with neither, any non-empty file stays.
Result<bool> keep_in_place(const DownloadItem& item) {
  std::error_code ec;
  const auto status = std::filesystem::status(item.path, ec);
  if (ec || !std::filesystem::is_regular_file(status)) return false;
  const auto length = std::filesystem::file_size(item.path, ec);
  if (ec) return false;
  if (item.size && length != *item.size) return false;
  if (item.sha1) {
    auto digest = hash_file(item.path);
    if (!digest) return fail(digest.error());
    return same_digest(*digest, *item.sha1);
  }
  if (item.size) return true;
  return length > 0;
}

Status create_parent(const std::filesystem::path& target) {
  const auto parent = target.parent_path();
  if (parent.empty()) return {};
  std::error_code ec;
  std::filesystem::create_directories(parent, ec);
  if (ec) return fail(io_error(parent, ec));
  return {};
}

std::string describe_delay(std::chrono::milliseconds d) {
  if (d.count() % 1000 == 0) return fmt::format("{}s", d.count() / 1000);
  return fmt::format("{}ms", d.count());
}

struct AttemptFailure {
  CoreError error;
  bool retryable;
  std::optional<std::uint64_t> server_delay;
};

// One item on its way through up to three attempts.
struct Job {
  std::size_t index;
  const DownloadItem* item;
  int attempt = 0;
  std::unique_ptr<detail::Transfer> transfer;
  std::unique_ptr<PartFile> part;
  std::unique_ptr<Sha1> sha1;
  std::uint64_t received = 0;
  std::optional<Clock::time_point> retry_at;
  const PieceObserver* observer = nullptr;

  void reset_attempt() {
    transfer.reset();
    part.reset();
    sha1.reset();
    received = 0;
  }

  // Takes a piece of a 2xx body: the temporary file is made with the first piece. A body that goes past
  // what the item allows stops there, and its temporary file goes with the attempt.
  Status take(std::string_view piece) {
    const std::uint64_t limit = item->size.value_or(kLargestUndeclaredDownload);
    if (piece.size() > limit - received) return fail(too_long(limit));
    received += piece.size();
    if (!part) {
      if (auto st = open_part(); !st) return st;
    }
    sha1->update(piece);
    if (auto st = part->write(piece); !st) return st;
    if (observer != nullptr && *observer) (*observer)(transfer->headers(), piece.size());
    return {};
  }

  Status open_part() {
    part = std::make_unique<PartFile>(item->path);
    return part->create();
  }

  CoreError too_long(std::uint64_t limit) const {
    if (item->size) return invalid_data(fmt::format("{} sends more than its declared {} bytes", item->url, limit));
    return invalid_data(fmt::format("{} sends more than {} bytes", item->url, limit));
  }
};

// Runs the items with at most eight in flight; `done(index, downloaded)` follows each item that ends well.
class Batch {
 public:
  Batch(const NetContext& ctx, std::span<const DownloadItem> items,
        std::function<void(std::size_t, bool)> done, const PieceObserver* observer = nullptr)
      : write_back_(ctx.cancel), ctx_(ctx), items_(items), done_(std::move(done)), observer_(observer) {}

  Status run() {
    detail::Multi multi(*ctx_.client, ctx_.cancel);
    multi_ = &multi;
    // Whatever way the batch ends, the attempts still in flight go with it, deleting their temporary files.
    struct GiveUp {
      std::list<Job>& jobs;
      ~GiveUp() { jobs.clear(); }
    } give_up{jobs_};

    for (;;) {
      if (auto st = start_more(); !st) return st;
      if (jobs_.empty()) return {};

      auto wake_at = Clock::time_point::max();
      for (const Job& j : jobs_) {
        if (j.retry_at) wake_at = std::min(wake_at, *j.retry_at);
      }
      auto ended = multi.run(wake_at);
      if (!ended) return fail(error::Cancelled{});

      for (const detail::Ended& e : *ended) {
        auto it = std::find_if(jobs_.begin(), jobs_.end(), [&](const Job& j) { return j.transfer.get() == e.transfer; });
        auto outcome = finish_attempt(*it, e);
        if (outcome) {
          done_(it->index, true);
          jobs_.erase(it);
          continue;
        }
        if (!outcome.error().retryable || it->attempt >= kDownloadAttempts) return fail(outcome.error().error);
        schedule_retry(*it, outcome.error());
      }

      const auto now = Clock::now();
      for (Job& j : jobs_) {
        if (j.retry_at && *j.retry_at <= now) {
          if (auto st = begin_attempt(j); !st) return st;
        }
      }
    }
  }

 private:
  Status start_more() {
    while (jobs_.size() < kFilesInFlight && next_ < items_.size()) {
      const std::size_t index = next_++;
      const DownloadItem& item = items_[index];
      auto keep = keep_in_place(item);
      if (!keep) return fail(keep.error());
      if (*keep) {
        done_(index, false);
        continue;
      }
      if (auto st = create_parent(item.path); !st) return st;
      // A folder the batch writes in loses the temporary files that killed runs left there.
      if (swept_.insert(item.path.parent_path().native()).second) fs::remove_stale_temporaries(item.path.parent_path());
      Job& job = jobs_.emplace_back();
      job.index = index;
      job.item = &item;
      job.observer = observer_;
      if (auto st = begin_attempt(job); !st) return st;
    }
    return {};
  }

  Status begin_attempt(Job& job) {
    if (ctx_.cancel.is_cancelled()) return fail(error::Cancelled{});
    job.reset_attempt();
    job.retry_at.reset();
    ++job.attempt;
    job.sha1 = std::make_unique<Sha1>();
    const std::uint64_t cap = job.item->size.value_or(kLargestUndeclaredDownload);
    // The transfers in flight share the link, and the minimum rate with it.
    const auto limit =
        exchange_time_limit(ctx_.client->settings(), cap, std::min(items_.size(), kFilesInFlight));
    job.transfer = std::make_unique<detail::Transfer>(
        *ctx_.client, Request::get(job.item->url).time_limit(limit),
        [&job](std::string_view piece) { return job.take(piece); }, detail::Transfer::Bodies::SuccessOnly);
    multi_->add(*job.transfer);
    return {};
  }

  std::expected<void, AttemptFailure> finish_attempt(Job& job, const detail::Ended& end) {
    const DownloadItem& item = *job.item;
    if (job.transfer->stopped()) return std::unexpected(AttemptFailure{*job.transfer->stopped(), false, {}});
    if (end.code != CURLE_OK && !job.transfer->refused()) {
      return std::unexpected(AttemptFailure{error::Network{end.error}, true, {}});
    }
    const auto status = job.transfer->status();
    if (status < 200 || status > 299) {
      const bool retryable = status == 429 || (status >= 500 && status <= 599);
      std::optional<std::uint64_t> delay;
      if (retryable) delay = retry_after(job.transfer->headers());
      return std::unexpected(AttemptFailure{http_status_error(item.url, status), retryable, delay});
    }
    if (!job.part) {  // an empty body
      if (auto st = job.open_part(); !st) return std::unexpected(AttemptFailure{st.error(), false, {}});
    }
    const std::string digest = job.sha1->hex_digest();
    if (item.sha1 && !same_digest(*item.sha1, digest)) {
      return std::unexpected(AttemptFailure{error::Integrity{item.path, *item.sha1, digest}, false, {}});
    }
    // A cancel that comes with the last piece still wins: the target stays as it was.
    if (ctx_.cancel.is_cancelled()) return std::unexpected(AttemptFailure{error::Cancelled{}, false, {}});
    if (auto st = job.part->commit(item.path, write_back_); !st) return std::unexpected(AttemptFailure{st.error(), false, {}});
    job.reset_attempt();
    return {};
  }

  void schedule_retry(Job& job, const AttemptFailure& failure) {
    const auto wait = retry_wait(ctx_.client->settings(), job.attempt, failure.server_delay);
    log::warn(kTarget, "download attempt failed",
              {{"url", job.item->url},
               {"attempt", std::to_string(job.attempt)},
               {"error", core_error_display(failure.error)},
               {"delay", describe_delay(wait)}});
    job.reset_attempt();
    job.retry_at = Clock::now() + wait;
  }

  fs::WriteBack write_back_;  // first, so that it ends last; a cancel drops its queue
  const NetContext& ctx_;
  std::span<const DownloadItem> items_;
  std::function<void(std::size_t, bool)> done_;
  const PieceObserver* observer_;
  detail::Multi* multi_ = nullptr;
  std::list<Job> jobs_;
  std::size_t next_ = 0;
  std::unordered_set<std::string> swept_;  // folders whose stale temporary files are gone
};

}  // namespace

std::chrono::milliseconds retry_wait(const ClientSettings& settings, int attempt,
                                     std::optional<std::uint64_t> server_delay_seconds) {
  if (!server_delay_seconds) return settings.retry_base_delay * attempt;
  const auto cap = settings.retry_delay_cap;
  const auto cap_seconds = static_cast<std::uint64_t>(std::chrono::ceil<std::chrono::seconds>(cap).count());
  if (*server_delay_seconds >= cap_seconds) return cap;
  return std::min(cap, std::chrono::milliseconds(std::chrono::seconds(*server_delay_seconds)));
}

Result<bool> download_one(const NetContext& ctx, const DownloadItem& item) {
  return download_one(ctx, item, PieceObserver{});
}

Result<bool> download_one(const NetContext& ctx, const DownloadItem& item, const PieceObserver& observer) {
  bool downloaded = false;
  Batch batch(ctx, std::span(&item, 1), [&](std::size_t, bool fetched) { downloaded = fetched; }, &observer);
  if (auto st = batch.run(); !st) return fail(st.error());
  return downloaded;
}

Status download_all(const NetContext& ctx, std::span<const DownloadItem> items, const ProgressSink& progress) {
  FilesProgress counts;
  counts.total_files = items.size();
  for (const auto& item : items) counts.total_bytes += item.size.value_or(0);
  progress(counts);
  Batch batch(ctx, items, [&](std::size_t index, bool) {
    ++counts.done_files;
    counts.done_bytes += items[index].size.value_or(0);
    progress(counts);
  });
  return batch.run();
}

}  // namespace tess::net
