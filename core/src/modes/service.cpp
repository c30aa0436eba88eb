#include "modes/service.hpp"

#include "build_settings/network.hpp"

namespace tess::modes {

std::string launcher_service_root() {
  std::string root(build_settings::network_settings().launcher_service_url);
  if (!root.ends_with('/')) root += '/';
  return root;
}

std::string modes_url(std::string_view root) { return std::string(root) + "v1/modes.json"; }

std::string client_mod_base(std::string_view root) { return std::string(root) + "v1/mods/"; }

}  // namespace tess::modes
