#include "routines/log_tail.hpp"

namespace tess::routines {

LogTail::LogTail() { ring_.reserve(kCapacity); }

void LogTail::push(std::string line) {
  if (ring_.size() < kCapacity) {
    ring_.push_back(std::move(line));
    return;
  }
  ring_[oldest_] = std::move(line);
  oldest_ = (oldest_ + 1) % kCapacity;
}

std::vector<std::string> LogTail::lines() const {
  std::vector<std::string> out;
  out.reserve(ring_.size());
  for (std::size_t i = 0; i < ring_.size(); ++i) out.push_back(ring_[(oldest_ + i) % ring_.size()]);
  return out;
}

}  // namespace tess::routines
