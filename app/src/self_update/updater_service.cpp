#include "self_update/updater_service.hpp"

#include "log/log.hpp"
#include "shell/command_errors.hpp"

namespace tess::self_update {

namespace {

constexpr std::string_view kTarget = "tess_launcher_lib";

}  // namespace

void UpdaterService::check(desktop::Reply reply) {
  pool_.post([this, reply = std::move(reply)]() {
    auto offered = updater_.check(ctx_);
    if (!offered) return reply.text(core_error_display(offered.error()));
    std::lock_guard lock(mutex_);
    offered_ = *offered;
    reply.value(*offered ? pending_update_json(**offered) : "null");
  });
}

void UpdaterService::download_and_install(const std::string& window_label, desktop::Reply reply) {
  std::optional<PendingUpdate> update;
  {
    std::lock_guard lock(mutex_);
    update = offered_;
  }
  if (!update) return reply.text("no update was offered");
  pool_.post([this, label = window_label, update = std::move(*update), reply = std::move(reply)]() {
    const auto installed = updater_.download_and_install(ctx_, update, [&](const DownloadEvent& event) {
      windows_.emit(kDownloadEvent, download_event_json(event), label);
    });
    if (!installed) return reply.error(shell::command_error_from_core(installed.error()));
    reply.value("null");
  });
}

void UpdaterService::look_for_release(std::function<void(std::optional<std::string> version)> done) {
  pool_.post([this, done = std::move(done)]() {
    auto offered = updater_.check(ctx_);
    if (!offered) {
      log::info(kTarget, log::formatted("update check failed: {}", core_error_display(offered.error())));
      return done(std::nullopt);
    }
    done(*offered ? std::optional((*offered)->version) : std::nullopt);
  });
}

}  // namespace tess::self_update
