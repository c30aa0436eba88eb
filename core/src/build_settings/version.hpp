#pragma once
// The launcher's version: one number for the whole build (the project's version, or the setting
// TESS_LAUNCHER_VERSION). It is compiled into one small generated file of its own, so a build of another
// version recompiles nothing else.

#include <string_view>

namespace tess::build_settings {

std::string_view launcher_version();

}  // namespace tess::build_settings
