#pragma once
// How long a test waits for something that is bound to happen: long enough for a loaded machine running
// sanitized builds many at a time, so that only a real fault ends the wait.

#include <chrono>

namespace tess::test {

inline constexpr std::chrono::seconds kPatience{60};

}  // namespace tess::test
