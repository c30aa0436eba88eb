#pragma once
// Opens a link with the system's default handler. The link is one argument of a spawned program (never
// a shell command line), so nothing in it is interpreted.

#include <expected>
#include <string>
#include <vector>

namespace tess::desktop {

class Opener {
 public:
  virtual ~Opener() = default;
  virtual std::expected<void, std::string> open_url(const std::string& url) = 0;
};

// Spawns `program` (looked up in PATH) with the link as its last argument and reaps it in the background
// of the event loop; fails only when the program cannot be started.
class SpawnOpener final : public Opener {
 public:
  explicit SpawnOpener(std::vector<std::string> program = {"xdg-open"}) : program_(std::move(program)) {}
  std::expected<void, std::string> open_url(const std::string& url) override;

 private:
  std::vector<std::string> program_;
};

}  // namespace tess::desktop
