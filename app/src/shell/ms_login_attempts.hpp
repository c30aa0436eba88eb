#pragma once
// The Microsoft sign-in attempts of a run: at most one is alive at a time. A new sign-in or a cancellation
// ends the live attempt, and only an attempt that was not replaced reports its failure or cancellation to
// the page. Attempts are numbered 0, 1, 2, ... within a run.

#include <cstdint>
#include <mutex>
#include <optional>

#include "rt/cancel.hpp"

namespace tess::shell {

class MsLoginAttempts {
 public:
  struct Attempt {
    std::uint64_t id = 0;
    rt::CancelToken cancel;  // the attempt's poll watches it
  };

  // Ends the live attempt, if any, and opens the next one. Its token is a child of `parent`, so the
  // program's shutdown ends its poll as well.
  Attempt begin(const rt::CancelToken& parent);
  // Ends the live attempt, if any; the current id stays.
  void cancel();
  // Called once by an attempt's poll as it ends: true when the attempt may report its outcome (it is the
  // latest attempt, alive or cancelled), false when a newer attempt replaced it.
  bool finish(std::uint64_t id);

 private:
  std::mutex mutex_;
  std::uint64_t generation_ = 0;
  std::uint64_t current_ = 0;
  std::optional<rt::CancelToken> live_;  // the current attempt's token while it is alive
};

}  // namespace tess::shell
