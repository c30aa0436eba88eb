/*
 * Supplies the production Clock: wall time from the system clock in milliseconds, monotonic time
 * from steady_clock, and pauses handed to the cancel token.
 */
#include "accounts/signin_clock.hpp"

namespace tess::accounts {

namespace {
class SystemClock final : public Clock {
 public:
  std::uint64_t unix_ms() const override {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    // A system clock set before 1970 gives a negative count, reported as 0.
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
  }
  std::chrono::steady_clock::time_point now() const override { return std::chrono::steady_clock::now(); }
  bool sleep_for(std::chrono::steady_clock::duration d, const rt::CancelToken& cancel) const override {
    return cancel.sleep_for(d);
  }
};
}  // namespace

const Clock& system_clock() {
  // A function-local static, built on the first call and shared by every default Clock argument.
  static const SystemClock clock;
  return clock;
}

}  // namespace tess::accounts
