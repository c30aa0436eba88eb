#include "platform/discord_pipes.hpp"

#include <array>
#include <string>
#include <string_view>

namespace tess::platform {

std::vector<std::filesystem::path> discord_pipe_names(const EnvLookup& env) {
  // The client puts its sockets in the first of these folders that is set: the user's own runtime folder
  // whenever there is one, so a folder that other users can write to is looked into only without it.
  std::filesystem::path root("/tmp");
  for (std::string_view name : {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"}) {
    const auto value = env(name);
    if (value && std::filesystem::path(*value).is_absolute()) {
      root = *value;
      break;
    }
  }

  // A sandboxed client sees its own runtime folder, which the host finds under these subfolders.
  constexpr std::array<std::string_view, 3> sandboxes{"", "app/com.discordapp.Discord", "snap.discord"};
  std::vector<std::filesystem::path> names;
  for (std::string_view sandbox : sandboxes) {
    const auto folder = sandbox.empty() ? root : root / sandbox;
    for (char digit = '0'; digit <= '9'; ++digit) {
      names.push_back(folder / (std::string("discord-ipc-") + digit));
    }
  }
  return names;
}

}  // namespace tess::platform
