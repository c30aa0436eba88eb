#pragma once
// The launcher's log: the records of the shell and of the core at level Info and above go to standard
// output and to a file in the application's logs folder, so a launcher started from the menu or at login
// leaves a trace of what failed.
//
// The file is capped by rotation: when a record would take "Tessaly.log" past kLogFileCap bytes, the file
// becomes "Tessaly.1.log" (replacing the one before it) and a new "Tessaly.log" begins. No file passes the
// cap, and the records just before a roll stay readable.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <spdlog/logger.h>

namespace tess::desktop {

inline constexpr std::size_t kLogFileCap = 40000;
inline constexpr std::string_view kLogFileName = "Tessaly.log";

// A logger at level Info writing to standard output and to `logs_dir`/Tessaly.log (the folder is made,
// private to the user); every record is flushed as it is written, so a crash loses none. Made the
// default logger, it receives the shell's records and the core's events alike.
std::expected<std::shared_ptr<spdlog::logger>, std::string> open_launcher_log(const std::filesystem::path& logs_dir);

}  // namespace tess::desktop
