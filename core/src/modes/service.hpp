#pragma once
// Addresses of the network's launcher service. Its root is a setting of the build; the catalog, its
// signature, the mode art and the client mods all live below it.

#include <string>
#include <string_view>

namespace tess::modes {

// The root this build was made for, ending in "/".
std::string launcher_service_root();

// The catalog manifest below a root: "v1/modes.json".
std::string modes_url(std::string_view root);
// The folder every client mod must be served from: "v1/mods/".
std::string client_mod_base(std::string_view root);

}  // namespace tess::modes
