#pragma once
// One lock per mode id, made on first use and kept for the rest of the run. Whoever works on a mode's
// files takes the mode's lock and holds it for as long as the work lasts; locks of different modes are
// independent. Beside them, a count per mode of the run's events of one kind.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace tess::launcher {

class ModeLocks {
 public:
  // The lock of the mode; the caller locks it. The map's own mutex is held only for the lookup.
  std::shared_ptr<std::mutex> lock_for(std::string_view mode_id);

 private:
  std::mutex map_lock_;
  std::map<std::string, std::shared_ptr<std::mutex>, std::less<>> locks_;
};

// One count per mode id, 0 until the mode's first increment.
class ModeCounters {
 public:
  std::uint64_t value(std::string_view mode_id) const;
  void increment(std::string_view mode_id);

 private:
  mutable std::mutex lock_;
  std::map<std::string, std::uint64_t, std::less<>> counts_;
};

}  // namespace tess::launcher
