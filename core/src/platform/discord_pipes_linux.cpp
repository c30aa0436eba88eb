#include "platform/discord_pipes.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace tess::platform {

std::vector<std::filesystem::path> discord_pipe_names(const EnvLookup& env) {
  // The client creates its sockets in the runtime folder, else in the temporary folder.
  std::vector<std::filesystem::path> roots;
  for (std::string_view name : {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"}) {
    const auto value = env(name);
    if (!value || value->empty()) continue;
    const std::filesystem::path root(*value);
    if (root.is_absolute() && std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(root);
  }
  if (std::find(roots.begin(), roots.end(), std::filesystem::path("/tmp")) == roots.end()) roots.emplace_back("/tmp");

  // A sandboxed client sees its own runtime folder, which the host finds under these subfolders.
  constexpr std::array<std::string_view, 3> sandboxes{"", "app/com.discordapp.Discord", "snap.discord"};
  std::vector<std::filesystem::path> names;
  for (const auto& root : roots) {
    for (std::string_view sandbox : sandboxes) {
      const auto folder = sandbox.empty() ? root : root / sandbox;
      for (char digit = '0'; digit <= '9'; ++digit) names.push_back(folder / (std::string("discord-ipc-") + digit));
    }
  }
  return names;
}

}  // namespace tess::platform
