#pragma once
// What a running game reports to the shell: each line of its two output streams and, last, its exit. The
// shell makes one sink per game; the supervision calls it from several threads at once, so the sink does
// its own locking. Lines of one stream arrive in order; the exit comes after every line and only once.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace tess::launch {

struct StdoutLine {
  std::string text;
  friend bool operator==(const StdoutLine&, const StdoutLine&) = default;
};

struct StderrLine {
  std::string text;
  friend bool operator==(const StderrLine&, const StderrLine&) = default;
};

// The game ended; no code when it cannot be known (a game taken over from an earlier launcher run).
struct Exited {
  std::optional<std::int32_t> code;
  friend bool operator==(const Exited&, const Exited&) = default;
};

struct GameEvent {
  using Variant = std::variant<StdoutLine, StderrLine, Exited>;
  Variant value;
  friend bool operator==(const GameEvent&, const GameEvent&) = default;
};

using GameEventSink = std::function<void(const GameEvent&)>;

}  // namespace tess::launch
