/*
 * Sends every event to one process-wide sink held in a function-local static slot. An
 * spdlog-backed sink is made the first time one is needed, or after the slot was set to null.
 * `render` gives the one-line text form that the spdlog sink writes.
 */
#include "log/log.hpp"

#include <spdlog/spdlog.h>

#include <mutex>

namespace tess::log {

namespace {

spdlog::level::level_enum spdlog_level(Level level) {
  switch (level) {
    case Level::Trace: return spdlog::level::trace;
    case Level::Debug: return spdlog::level::debug;
    case Level::Info: return spdlog::level::info;
    case Level::Warn: return spdlog::level::warn;
    case Level::Error: return spdlog::level::err;
  }
  // Reached only for a value outside the enumerators; such an event is logged at info.
  return spdlog::level::info;
}

class SpdlogSink final : public Sink {
 public:
  void record(const Event& event) override {
    spdlog::default_logger_raw()->log(spdlog_level(event.level), "{}", render(event));
  }
};

// The one place events go. It is process-wide by nature, like the logger it stands in front of; the lock
// only guards swapping it, never the recording itself.
struct SinkSlot {
  std::mutex lock;
  std::shared_ptr<Sink> sink;

  std::shared_ptr<Sink> current() {
    std::lock_guard guard(lock);
    // Setting null is therefore undone here on the next emit, which is how null restores the
    // spdlog sink.
    if (!sink) sink = spdlog_sink();
    return sink;
  }
};

SinkSlot& slot() {
  static SinkSlot instance;
  return instance;
}

}  // namespace

const std::string* Event::field(std::string_view name) const {
  for (const Field& f : fields) {
    if (f.name == name) return &f.value;
  }
  return nullptr;
}

std::shared_ptr<Sink> set_sink(std::shared_ptr<Sink> sink) {
  SinkSlot& s = slot();
  std::lock_guard guard(s.lock);
  // The previous sink can be null if no event was emitted and no sink was set before.
  std::shared_ptr<Sink> previous = std::move(s.sink);
  s.sink = std::move(sink);
  return previous;
}

std::shared_ptr<Sink> spdlog_sink() { return std::make_shared<SpdlogSink>(); }

// The sink is fetched under the lock but called outside it. A sink swapped out meanwhile still
// receives this event and stays alive through the returned shared pointer.
void emit(Event event) { slot().current()->record(event); }

std::string render(const Event& event) {
  std::string text = event.target;
  text += ": ";
  text += event.message;
  for (const Field& f : event.fields) {
    text += ' ';
    text += f.name;
    text += '=';
    text += f.value;
  }
  return text;
}

}  // namespace tess::log
