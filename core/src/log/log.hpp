#pragma once
// The core's diagnostics. Core code describes what happened as structured events (level, target such as
// `tess_core::config`, message, named fields) and hands them to one sink. Unless something else is
// installed, that sink writes each event through spdlog's default logger; the shell may route events into
// its own log, and tests install a sink that keeps them.
//
// A record whose message has values set into a fixed text keeps that text as its pattern: records of one
// kind share it whatever their values, so a burst of them can be told from a burst of different records.

#include <fmt/core.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tess::log {

enum class Level { Trace, Debug, Info, Warn, Error };

struct Field {
  std::string name;
  std::string value;
};

struct Event {
  Level level = Level::Info;
  std::string target;
  std::string message;
  std::vector<Field> fields;
  // The fixed text `message` was made from; empty when the message is fixed itself.
  std::string pattern;

  // The value of the named field, or null when the event has none.
  const std::string* field(std::string_view name) const;
  // What every record of this one's kind shares: its pattern, else its message.
  std::string_view kind() const {
    return pattern.empty() ? std::string_view(message) : std::string_view(pattern);
  }
};

// A message made of values set into a fixed text, which the record keeps as its pattern.
struct Message {
  std::string text;
  std::string pattern;
};

template <class... Args>
Message formatted(fmt::format_string<Args...> pattern, Args&&... args) {
  const fmt::string_view fixed = pattern;
  return {fmt::format(pattern, std::forward<Args>(args)...), std::string(fixed.data(), fixed.size())};
}

class Sink {
 public:
  virtual ~Sink() = default;
  // Called from whichever thread raised the event; implementations do their own locking.
  virtual void record(const Event& event) = 0;
};

// Routes every later event to `sink` (null restores the spdlog sink) and returns the sink it replaces.
std::shared_ptr<Sink> set_sink(std::shared_ptr<Sink> sink);
// A sink that writes each event through spdlog's default logger, as the one in place when nothing is set.
std::shared_ptr<Sink> spdlog_sink();

void emit(Event event);

// "target: message name=value ...": the one-line text form of an event.
std::string render(const Event& event);

inline void warn(std::string_view target, std::string message, std::vector<Field> fields = {}) {
  emit(Event{Level::Warn, std::string(target), std::move(message), std::move(fields), {}});
}
inline void info(std::string_view target, std::string message, std::vector<Field> fields = {}) {
  emit(Event{Level::Info, std::string(target), std::move(message), std::move(fields), {}});
}
inline void error(std::string_view target, std::string message, std::vector<Field> fields = {}) {
  emit(Event{Level::Error, std::string(target), std::move(message), std::move(fields), {}});
}
inline void debug(std::string_view target, std::string message, std::vector<Field> fields = {}) {
  emit(Event{Level::Debug, std::string(target), std::move(message), std::move(fields), {}});
}

inline void emit(Level level, std::string_view target, Message message, std::vector<Field> fields = {}) {
  emit(Event{level, std::string(target), std::move(message.text), std::move(fields),
             std::move(message.pattern)});
}
inline void warn(std::string_view target, Message message, std::vector<Field> fields = {}) {
  emit(Level::Warn, target, std::move(message), std::move(fields));
}
inline void info(std::string_view target, Message message, std::vector<Field> fields = {}) {
  emit(Level::Info, target, std::move(message), std::move(fields));
}
inline void error(std::string_view target, Message message, std::vector<Field> fields = {}) {
  emit(Level::Error, target, std::move(message), std::move(fields));
}

}  // namespace tess::log
