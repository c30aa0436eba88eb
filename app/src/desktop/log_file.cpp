/*
 * Installs the launcher's log. The constructor builds the sinks, makes them the default spdlog
 * logger with a pattern whose text flag runs each record through log::printable, and routes the
 * log module's sink through a burst limit. The destructor undoes both.
 */
#include "desktop/log_file.hpp"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <vector>

#include "fs/private_folder.hpp"
#include "log/printable.hpp"

namespace tess::desktop {

namespace {

// The record's text, printable and capped.
class PrintableText final : public spdlog::custom_flag_formatter {
 public:
  // Each payload is made printable and cut at kRecordCap bytes, so every sink gets the same text.
  void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
    const std::string text =
        log::printable(std::string_view(msg.payload.data(), msg.payload.size()), kRecordCap);
    dest.append(text.data(), text.data() + text.size());
  }
  std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<PrintableText>(); }
};

std::vector<spdlog::sink_ptr> sinks_for(const std::filesystem::path& logs_dir, std::string& error) {
  // Standard output is always present, so a failed folder or file still leaves one sink, and error
  // says why.
  std::vector<spdlog::sink_ptr> sinks{std::make_shared<spdlog::sinks::stdout_sink_mt>()};
  if (Status made = fs::make_private_folder(logs_dir); !made) {
    error = "cannot make the logs folder: " + core_error_display(made.error());
    return sinks;
  }
  try {
    // Keeps one backup at kLogFileCap bytes per file; spdlog_ex is thrown when the file cannot be
    // opened.
    sinks.push_back(std::make_shared<spdlog::sinks::rotating_file_sink_mt>((logs_dir / kLogFileName).string(),
                                                                           kLogFileCap, 1));
  } catch (const spdlog::spdlog_ex& e) {
    error = std::string("cannot open the log file: ") + e.what();
  }
  return sinks;
}

}  // namespace

LauncherLog::LauncherLog(const std::filesystem::path& logs_dir) : previous_logger_(spdlog::default_logger()) {
  const std::vector<spdlog::sink_ptr> sinks = sinks_for(logs_dir, file_error_);
  auto logger = std::make_shared<spdlog::logger>("", sinks.begin(), sinks.end());
  auto formatter = std::make_unique<spdlog::pattern_formatter>();
  // '*' writes the message through PrintableText in place of spdlog's own %v.
  formatter->add_flag<PrintableText>('*').set_pattern("[%Y-%m-%d %H:%M:%S.%e] [%l] %*");
  logger->set_formatter(std::move(formatter));
  logger->set_level(spdlog::level::info);
  logger->flush_on(spdlog::level::info);
  spdlog::set_default_logger(std::move(logger));
  limited_ = std::make_shared<log::BurstLimitedSink>(log::spdlog_sink());
  previous_sink_ = log::set_sink(limited_);
}

LauncherLog::~LauncherLog() {
  // The earlier sink goes back first so that no new record enters the limit; the held counts are
  // then flushed while this logger is still the default.
  log::set_sink(previous_sink_);
  limited_->flush();
  spdlog::set_default_logger(previous_logger_);
}

}  // namespace tess::desktop
