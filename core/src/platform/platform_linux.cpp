/*
 * Gives the launcher's fixed values for Linux on x86_64.
 */
#include "platform/platform.hpp"

namespace tess::platform {

Platform host_platform() { return Platform{"linux", "x86_64", "linux", "bin/java", ':'}; }

}  // namespace tess::platform
