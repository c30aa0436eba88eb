#pragma once
// The launcher's log: the records of the shell and of the core at level Info and above go to standard
// output and to a file in the application's logs folder, so a launcher started from the menu or at login
// leaves a trace of what failed.
//
// The file is capped by rotation: when a record would take "Tessaly.log" past kLogFileCap bytes, the file
// becomes "Tessaly.1.log" (replacing the one before it) and a new "Tessaly.log" begins. No file passes the
// cap, and the records just before a roll stay readable.
//
// No value can forge or crowd out a record: each record is one line whose text is made printable and cut
// at kRecordCap bytes (log/printable.hpp), and records of one kind that come in a burst are cut short and
// counted (log/burst_limit.hpp), so the records of the start stay in the files whatever a page or a peer
// makes the launcher report.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <spdlog/logger.h>

#include "log/burst_limit.hpp"

namespace tess::desktop {

inline constexpr std::size_t kLogFileCap = 40000;
inline constexpr std::size_t kRecordCap = 1024;
inline constexpr std::string_view kLogFileName = "Tessaly.log";

// The launcher's log for as long as the object lives: spdlog's default logger at level Info writes to
// standard output and to `logs_dir`/Tessaly.log (the folder is made, private to the user), flushing every
// record as it is written so a crash loses none; the core's events and the shell's records reach it
// through the burst limit. When the object goes, the counts still held are written and the logger and
// sink in place before come back.
class LauncherLog {
 public:
  explicit LauncherLog(const std::filesystem::path& logs_dir);
  ~LauncherLog();
  LauncherLog(const LauncherLog&) = delete;
  LauncherLog& operator=(const LauncherLog&) = delete;

  // Why the records go to standard output only; empty when the file is written.
  const std::string& file_error() const { return file_error_; }
  // Writes the counts still held (before the process ends without unwinding).
  void flush() { limited_->flush(); }

 private:
  std::shared_ptr<spdlog::logger> previous_logger_;
  std::shared_ptr<log::Sink> previous_sink_;
  std::shared_ptr<log::BurstLimitedSink> limited_;
  std::string file_error_;
};

}  // namespace tess::desktop
