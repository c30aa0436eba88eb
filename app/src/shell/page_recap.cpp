#include "shell/page_recap.hpp"

#include "json/json.hpp"
#include "shell/events.hpp"

namespace tess::shell {

void PageRecap::game_state(const GameStatePayload& payload) {
  std::string told = json::write_compact(payload);
  std::lock_guard lock(mutex_);
  if (!payload.background) {
    game_progress_ = {};
    // A game running is the answer of get_game itself; a plain stop tells nothing.
    const bool plain_stop = payload.state == GameState::Stopped && !payload.error;
    if (payload.state == GameState::Running || plain_stop) game_.reset();
    else game_ = std::move(told);
    game_busy_ = is_busy_state(payload.state);
    return;
  }
  update_progress_ = {};
  if (payload.state != GameState::Stopped) {
    update_ = std::move(told);
    return;
  }
  update_.reset();
  // A run given up (network trouble, a cancel) leaves the mode's last outcome as it was.
  if (payload.error) failed_updates_.insert_or_assign(payload.mode_id, std::move(told));
  else if (!payload.skipped) failed_updates_.erase(payload.mode_id);
}

void PageRecap::progress(const install::InstallProgress& progress, bool background, const std::string& payload) {
  std::lock_guard lock(mutex_);
  if (background ? !update_ : !game_busy_) return;
  Progress& kept = background ? update_progress_ : game_progress_;
  if (std::holds_alternative<install::StageProgress>(progress.value)) kept = Progress{payload, std::nullopt};
  else kept.since = payload;
}

std::vector<PageRecap::Event> PageRecap::events() const {
  std::vector<Event> out;
  const auto add = [&out](std::string_view name, const std::optional<std::string>& payload) {
    if (payload) out.push_back(Event{name, *payload});
  };
  std::lock_guard lock(mutex_);
  add(kGameStateEvent, game_);
  add(kProgressEvent, game_progress_.stage);
  add(kProgressEvent, game_progress_.since);
  // Before the update under way: a page that hears a mode's failure after its new run would end that run.
  for (const auto& [mode, stop] : failed_updates_) add(kGameStateEvent, stop);
  add(kGameStateEvent, update_);
  add(kProgressEvent, update_progress_.stage);
  add(kProgressEvent, update_progress_.since);
  return out;
}

}  // namespace tess::shell
