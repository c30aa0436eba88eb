#include "shell/console_feed.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "log/log.hpp"
#include "shell/events.hpp"

namespace tess::shell {

struct ConsoleFeed::Channel {
  std::mutex mutex;
  std::condition_variable_any cv;
  std::deque<LogLine> lines;
  bool closed = false;
};

ConsoleFeed::~ConsoleFeed() {
  {
    std::lock_guard lock(channel_->mutex);
    channel_->closed = true;
  }
  channel_->cv.notify_all();
}

void ConsoleFeed::send(LogLine line) const {
  {
    std::lock_guard lock(channel_->mutex);
    channel_->lines.push_back(std::move(line));
  }
  channel_->cv.notify_all();
}

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kLogsTarget = "tess_launcher_lib::logs";

// One batch: the first line waited for without limit, then more until 500 lines, 50 ms after that first
// line, or the closing of the feed. Empty when the feed is closed with nothing left (or the runtime ends).
std::vector<LogLine> next_batch(ConsoleFeed::Channel& channel, const rt::CancelToken& shutdown) {
  std::vector<LogLine> batch;
  std::unique_lock lock(channel.mutex);
  shutdown.wait_until(lock, channel.cv, Clock::time_point::max(),
                      [&] { return !channel.lines.empty() || channel.closed; });
  if (channel.lines.empty()) return batch;
  const auto deadline = Clock::now() + kLogBatchDelay;
  while (batch.size() < kLogBatchLines) {
    if (channel.lines.empty()) {
      if (channel.closed || shutdown.is_cancelled()) break;
      if (!shutdown.wait_until(lock, channel.cv, deadline,
                               [&] { return !channel.lines.empty() || channel.closed; })) {
        break;
      }
      continue;
    }
    batch.push_back(std::move(channel.lines.front()));
    channel.lines.pop_front();
  }
  return batch;
}

}  // namespace

std::unique_ptr<ConsoleFeed> spawn_log_task(desktop::WindowSystem& desktop, Runtime& runtime) {
  auto channel = std::make_shared<ConsoleFeed::Channel>();
  runtime.blocking().post([channel, &desktop, shutdown = runtime.shutdown()]() {
    for (auto batch = next_batch(*channel, shutdown); !batch.empty(); batch = next_batch(*channel, shutdown)) {
      // Either way the batch is gone: a console that missed it shows the lines that follow.
      desktop.emit(kGameLogEvent, json::write_compact(batch), std::string(kConsoleWindow),
                   [lines = batch.size()](std::expected<void, std::string> delivered) {
                     if (delivered) return;
                     log::warn(kLogsTarget,
                               log::formatted("cannot deliver {} game log lines: {}", lines, delivered.error()));
                   });
    }
  });
  return std::unique_ptr<ConsoleFeed>(new ConsoleFeed(std::move(channel)));
}

}  // namespace tess::shell
