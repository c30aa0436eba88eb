#pragma once
// Whether a library or an argument of a game version applies: its rules are evaluated against the
// launcher's platform value and the launch features the caller supplies.

#include <vector>

#include "install/version_records.hpp"
#include "platform/platform.hpp"

namespace tess::routines {

struct LaunchFeatures {
  bool is_demo_user = false;
  bool has_custom_resolution = false;
  bool is_quick_play_multiplayer = false;
};

// An empty list allows. Otherwise the answer starts as "not allowed" and each matching rule sets it (allow
// or disallow), the last match winning. A rule matches when its os name and arch, where given, equal the
// platform's (exactly; the os version is not consulted) and each of its features equals the caller's value
// (a feature this launcher does not know counts as false).
bool rules_allow(const std::vector<install::Rule>& rules, const platform::Platform& platform,
                 const LaunchFeatures& features);

}  // namespace tess::routines
