/*
 * Keeps one mutex and one counter per mode id in maps, each map behind its own mutex. Entries are
 * made on first use and never erased, so every caller asking for a mode gets the same lock.
 */
#include "launcher/mode_locks.hpp"

namespace tess::launcher {

std::shared_ptr<std::mutex> ModeLocks::lock_for(std::string_view mode_id) {
  std::lock_guard guard(map_lock_);
  auto found = locks_.find(mode_id);
  if (found == locks_.end()) found = locks_.emplace(std::string(mode_id), std::make_shared<std::mutex>()).first;
  return found->second;
}

std::uint64_t ModeCounters::value(std::string_view mode_id) const {
  std::lock_guard guard(lock_);
  auto found = counts_.find(mode_id);
  return found == counts_.end() ? 0 : found->second;
}

void ModeCounters::increment(std::string_view mode_id) {
  std::lock_guard guard(lock_);
  auto found = counts_.find(mode_id);
  if (found == counts_.end()) found = counts_.emplace(std::string(mode_id), 0).first;
  ++found->second;
}

}  // namespace tess::launcher
