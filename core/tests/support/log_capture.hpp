#pragma once
// Keeps the core's diagnostic events for the lifetime of the object so a test can look at them.

#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "log/log.hpp"

namespace tess::test {

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<log::Event> events() const;
  // The events of one level and target, in the order they were raised.
  std::vector<log::Event> events(log::Level level, std::string_view target) const;

 private:
  class Keeper;
  std::shared_ptr<Keeper> keeper_;
  std::shared_ptr<log::Sink> previous_;
};

}  // namespace tess::test
