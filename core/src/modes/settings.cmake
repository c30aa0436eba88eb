# Build settings of the mode catalog, and the built-in manifest embedded as bytes.
#
# The catalog is trusted only through its signature, so the verifying key is a setting of the build. The
# default is a key whose private half was never kept: a build made without the network's key accepts no
# downloaded catalog and keeps its built-in one.
set(TESS_MODES_PUBLIC_KEY "c7952a6d7e4ffeb1c09113d89184fac67808c006c2732d6326cb60c4d36b4ad0"
  CACHE STRING "Ed25519 key (64 hexadecimal digits) that verifies the signed mode catalog")
target_compile_definitions(tess-core PRIVATE TESS_MODES_PUBLIC_KEY="${TESS_MODES_PUBLIC_KEY}")

# The manifest names its client mods by absolute address on the default service root; a build for another
# root gets them rewritten so that they stay below that root's client-mod folder.
set(manifest ${CMAKE_SOURCE_DIR}/manifest/modes.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${manifest})
set(root "${TESS_LAUNCHER_SERVICE_URL}")
if(NOT root MATCHES "/$")
  string(APPEND root "/")
endif()
file(READ ${manifest} text)
string(REPLACE "https://launcher.tessaly.invalid/" "${root}" text "${text}")
string(HEX "${text}" hex)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/generated/builtin_manifest.cpp @ONLY CONTENT
"// Generated from manifest/modes.json by core/src/modes/settings.cmake.
#include \"modes/builtin_manifest.hpp\"

namespace tess::modes {
namespace {
constexpr unsigned char bytes[] = {@bytes@};
}  // namespace

std::string_view builtin_manifest() { return {reinterpret_cast<const char*>(bytes), sizeof bytes}; }
}  // namespace tess::modes
")
target_sources(tess-core PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated/builtin_manifest.cpp)
