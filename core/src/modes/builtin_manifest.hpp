#pragma once
// The mode catalog built into the program (manifest/modes.json, embedded at build time): what the launcher
// lists until a signed catalog from the network has been accepted.

#include <string_view>

namespace tess::modes {

// The manifest's exact bytes.
std::string_view builtin_manifest();

}  // namespace tess::modes
