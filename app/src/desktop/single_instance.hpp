#pragma once
// One launcher per user: the first start holds a lock and listens on a Unix socket in a folder only the
// user can enter ($XDG_RUNTIME_DIR/com.tessaly.launcher, mode 0700); a later start finds the lock taken,
// sends the one message the channel knows ("show the main window") and ends.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/folders.hpp"

namespace tess::desktop {

// The private folder of the channel, made (0700) when missing; refused when it is a link, not a folder,
// or owned by another user. It lies in $XDG_RUNTIME_DIR when that is a folder of this user that nobody
// else may write to, else in the user's cache folder under the same condition ("<identifier>-instance",
// apart from the cache the purge removes); never in a folder shared with other users.
std::expected<std::filesystem::path, std::string> instance_channel_dir(const platform::EnvLookup& env);

class SingleInstance {
 public:
  // This process becomes the first instance (a value), or the running one was asked to show its main
  // window (none).
  static std::expected<std::optional<SingleInstance>, std::string> claim(const std::filesystem::path& dir);

  SingleInstance(SingleInstance&&) noexcept;
  SingleInstance& operator=(SingleInstance&&) noexcept;
  ~SingleInstance();

  // Serves the channel on the default main context: `show` runs for every "show" message of a process
  // of the same user.
  void serve(std::function<void()> show);

  struct State;

 private:
  explicit SingleInstance(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace tess::desktop
