#pragma once
// The console feed of one game: its output lines go to the window labelled "console" as
// "tess://game-log" events, in batches of at most 500 lines, a line waiting at most 50 ms. Lines are sent
// in the order they reached the feed, from any number of threads. The feed ends once its sender is gone,
// after its last batch; while no console window exists the batches reach nobody. A batch the console's page
// could not take is logged and dropped.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "desktop/window_system.hpp"
#include "json/json.hpp"
#include "shell/runtime.hpp"

namespace tess::shell {

inline constexpr std::size_t kLogBatchLines = 500;
inline constexpr std::chrono::milliseconds kLogBatchDelay{50};

struct LogLine {
  enum class Stream { Stdout, Stderr };
  Stream stream{};
  std::string line;  // without its line ending
};

// The sending side; the feed closes when it goes.
class ConsoleFeed {
 public:
  ConsoleFeed(const ConsoleFeed&) = delete;
  ConsoleFeed& operator=(const ConsoleFeed&) = delete;
  ~ConsoleFeed();

  void send(LogLine line) const;

  struct Channel;

 private:
  friend std::unique_ptr<ConsoleFeed> spawn_log_task(desktop::WindowSystem&, Runtime&);
  explicit ConsoleFeed(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}
  std::shared_ptr<Channel> channel_;
};

// Starts the forwarding task of a new feed on the blocking pool (it sits waiting for lines).
std::unique_ptr<ConsoleFeed> spawn_log_task(desktop::WindowSystem& desktop, Runtime& runtime);

}  // namespace tess::shell

template <>
struct tess::json::UnitEnum<tess::shell::LogLine::Stream> {
  static constexpr std::array variants{std::pair{tess::shell::LogLine::Stream::Stdout, std::string_view{"stdout"}},
                                       std::pair{tess::shell::LogLine::Stream::Stderr, std::string_view{"stderr"}}};
};

template <>
struct tess::json::Record<tess::shell::LogLine> {
  using T = tess::shell::LogLine;
  static constexpr std::string_view name = "LogLine";
  static constexpr auto fields =
      std::tuple{field("stream", &T::stream, Absent::Required), field("line", &T::line, Absent::Required)};
};
