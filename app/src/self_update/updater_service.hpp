#pragma once
// The page's side of the updater: checks and installs run on the shell's task pool, the release offered by
// the last check is kept for the install, and download events reach the calling window as
// "tess://update-download" with the updater's event form.

#include <memory>
#include <mutex>
#include <optional>

#include "desktop/updater_operations.hpp"
#include "desktop/window_system.hpp"
#include "net/client.hpp"
#include "rt/pool.hpp"
#include "self_update/self_updater.hpp"

namespace tess::self_update {

inline constexpr std::string_view kDownloadEvent = "tess://update-download";

class UpdaterService final : public desktop::UpdaterOperations {
 public:
  // `ctx` carries the token that ends a check or download when the launcher quits.
  UpdaterService(SelfUpdater updater, net::NetContext ctx, rt::ThreadPool& pool, desktop::WindowSystem& windows)
      : updater_(std::move(updater)), ctx_(std::move(ctx)), pool_(pool), windows_(windows) {}

  void check(desktop::Reply reply) override;
  void download_and_install(const std::string& window_label, desktop::Reply reply) override;

 private:
  SelfUpdater updater_;
  net::NetContext ctx_;
  rt::ThreadPool& pool_;
  desktop::WindowSystem& windows_;
  std::mutex mutex_;
  std::optional<PendingUpdate> offered_;
};

}  // namespace tess::self_update
