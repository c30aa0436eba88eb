#pragma once
// The page's side of the updater: checks and installs run on a thread of its own, the release offered by
// the last check is kept for the install, and download events reach the calling window as
// "tess://update-download" with the updater's event form. The same check answers the tray's looks for a
// release while no page is loaded. Going away ends a check or download in flight and waits for it.

#include <memory>
#include <mutex>
#include <optional>

#include "desktop/main_page.hpp"
#include "desktop/updater_operations.hpp"
#include "desktop/window_system.hpp"
#include "net/client.hpp"
#include "rt/cancel.hpp"
#include "rt/pool.hpp"
#include "self_update/self_updater.hpp"

namespace tess::self_update {

inline constexpr std::string_view kDownloadEvent = "tess://update-download";

class UpdaterService final : public desktop::UpdaterOperations, public desktop::ReleaseLookup {
 public:
  UpdaterService(SelfUpdater updater, net::Client client, desktop::WindowSystem& windows)
      : updater_(std::move(updater)), ctx_{std::move(client), rt::CancelToken()}, windows_(windows) {}
  ~UpdaterService() override { ctx_.cancel.cancel(); }
  UpdaterService(const UpdaterService&) = delete;
  UpdaterService& operator=(const UpdaterService&) = delete;

  void check(desktop::Reply reply) override;
  void download_and_install(const std::string& window_label, desktop::Reply reply) override;
  void look_for_release(std::function<void(std::optional<std::string> version)> done) override;

 private:
  SelfUpdater updater_;
  net::NetContext ctx_;
  desktop::WindowSystem& windows_;
  std::mutex mutex_;
  std::optional<PendingUpdate> offered_;
  rt::ThreadPool pool_{1};  // last: joined before anything its jobs use goes
};

}  // namespace tess::self_update
