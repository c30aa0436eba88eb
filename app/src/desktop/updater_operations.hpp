#pragma once
// The updater operations a page may call ("updater.check", "updater.download_and_install"): the desktop
// hands each call, with its reply, to whoever implements them; without one they fail as unavailable.

#include <string>

#include "desktop/bridge.hpp"

namespace tess::desktop {

class UpdaterOperations {
 public:
  virtual ~UpdaterOperations() = default;
  // Answers the offered release in the page's form, or null.
  virtual void check(Reply reply) = 0;
  // Installs the release the last check offered; its download events go to the calling window.
  virtual void download_and_install(const std::string& window_label, Reply reply) = 0;
};

}  // namespace tess::desktop
