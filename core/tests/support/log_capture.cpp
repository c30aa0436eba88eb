/*
 * Replaces the global log sink with a Keeper that stores every event under a mutex, and puts back
 * the sink it displaced when the capture is destroyed. Captures destroyed in reverse order
 * therefore restore each earlier sink in turn.
 */
#include "support/log_capture.hpp"

namespace tess::test {

class LogCapture::Keeper final : public log::Sink {
 public:
  void record(const log::Event& event) override {
    std::lock_guard guard(lock_);
    events_.push_back(event);
  }
  std::vector<log::Event> events() const {
    std::lock_guard guard(lock_);
    return events_;
  }

 private:
  mutable std::mutex lock_;
  std::vector<log::Event> events_;
};

// keeper_ is declared before previous_, so it exists when set_sink installs it, and previous_
// receives the sink that was current.
LogCapture::LogCapture() : keeper_(std::make_shared<Keeper>()), previous_(log::set_sink(keeper_)) {}

LogCapture::~LogCapture() { log::set_sink(std::move(previous_)); }

std::vector<log::Event> LogCapture::events() const { return keeper_->events(); }

std::vector<log::Event> LogCapture::events(log::Level level, std::string_view target) const {
  std::vector<log::Event> out;
  // Filters a copy taken under the lock, so its events can be moved out.
  for (log::Event& e : keeper_->events()) {
    if (e.level == level && e.target == target) out.push_back(std::move(e));
  }
  return out;
}

}  // namespace tess::test
