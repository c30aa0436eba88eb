#pragma once
// Opens a link with the system's default handler. The link is one argument of a spawned program (never
// a shell command line), so nothing in it is interpreted.

#include <expected>
#include <string>
#include <vector>

#include "platform/files.hpp"

namespace tess::desktop {

class Opener {
 public:
  virtual ~Opener() = default;
  virtual std::expected<void, std::string> open_url(const std::string& url) = 0;
};

// Spawns `program` (looked up in PATH) with the link as its last argument and reaps it in the background
// of the event loop; fails only when the program cannot be started. The program, and the browser it may
// start, creates files with the player's own creation mask, not the launcher's private one.
class SpawnOpener final : public Opener {
 public:
  explicit SpawnOpener(platform::CreationMask player_mask, std::vector<std::string> program = {"xdg-open"})
      : player_mask_(player_mask), program_(std::move(program)) {}
  std::expected<void, std::string> open_url(const std::string& url) override;

 private:
  platform::CreationMask player_mask_;
  std::vector<std::string> program_;
};

}  // namespace tess::desktop
