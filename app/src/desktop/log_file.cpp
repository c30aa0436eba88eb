#include "desktop/log_file.hpp"

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <system_error>
#include <vector>

namespace tess::desktop {

std::expected<std::shared_ptr<spdlog::logger>, std::string> open_launcher_log(const std::filesystem::path& logs_dir) {
  std::error_code failed;
  std::filesystem::create_directories(logs_dir, failed);
  if (!failed) std::filesystem::permissions(logs_dir, std::filesystem::perms::owner_all, failed);
  if (failed) return std::unexpected("cannot make the logs folder " + logs_dir.string() + ": " + failed.message());
  try {
    std::vector<spdlog::sink_ptr> sinks{
        std::make_shared<spdlog::sinks::stdout_sink_mt>(),
        std::make_shared<spdlog::sinks::rotating_file_sink_mt>((logs_dir / kLogFileName).string(), kLogFileCap, 1)};
    auto logger = std::make_shared<spdlog::logger>("", sinks.begin(), sinks.end());
    logger->set_level(spdlog::level::info);
    logger->flush_on(spdlog::level::info);
    return logger;
  } catch (const spdlog::spdlog_ex& e) {
    return std::unexpected(std::string("cannot open the log file: ") + e.what());
  }
}

}  // namespace tess::desktop
