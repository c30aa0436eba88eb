#pragma once
// One lock per mode id, made on first use and kept for the rest of the run. Whoever works on a mode's
// files takes the mode's lock and holds it for as long as the work lasts; locks of different modes are
// independent.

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

}  // namespace tess::launcher
