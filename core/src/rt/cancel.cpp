#include "rt/cancel.hpp"

#include <optional>

namespace tess::rt {

struct CancelToken::State {
  std::stop_source source;
  // A child's link to its parent: cancels this state when the parent is cancelled, and unregisters when
  // the last handle on the child goes.
  std::optional<std::stop_callback<std::function<void()>>> parent_link;
};

CancelToken::CancelToken() : state_(std::make_shared<State>()) {}

void CancelToken::cancel() const { state_->source.request_stop(); }

bool CancelToken::is_cancelled() const { return state_->source.stop_requested(); }

CancelToken CancelToken::child() const {
  auto state = std::make_shared<State>();
  // The callback holds a copy of the child's stop source, not the child's state, so the parent never keeps
  // a child alive.
  state->parent_link.emplace(state_->source.get_token(),
                             [source = state->source]() mutable { source.request_stop(); });
  return CancelToken(std::move(state));
}

std::unique_ptr<CancelCallback> CancelToken::on_cancel(std::function<void()> fn) const {
  return std::make_unique<CancelCallback>(state_->source.get_token(), std::move(fn));
}

bool CancelToken::sleep_for(std::chrono::steady_clock::duration d) const {
  return sleep_until(std::chrono::steady_clock::now() + d);
}

bool CancelToken::sleep_until(std::chrono::steady_clock::time_point deadline) const {
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock lock(m);
  cv.wait_until(lock, state_->source.get_token(), deadline, [] { return false; });
  return !is_cancelled();
}

bool CancelToken::wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv,
                             std::chrono::steady_clock::time_point deadline,
                             const std::function<bool()>& ready) const {
  return cv.wait_until(lock, state_->source.get_token(), deadline, ready);
}

std::stop_token CancelToken::stop_token() const { return state_->source.get_token(); }

}  // namespace tess::rt
