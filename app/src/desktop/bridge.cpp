/*
 * Implements the one-shot answers to page calls and scheme requests. Every copy of a Reply or
 * SchemeReply shares one State. The first answer flips its atomic flag and posts delivery to the
 * main loop; later answers are dropped. When the last copy goes unanswered, the State's destructor
 * sends the fallback: a "was dropped" error or a 404.
 */
#include "desktop/bridge.hpp"

#include <atomic>
#include <utility>

#include "desktop/main_loop.hpp"

namespace tess::desktop {

struct Reply::State {
  std::string command;
  std::function<void(std::string)> deliver;
  std::atomic<bool> answered{false};

  void answer(std::string envelope) {
    // `exchange` lets exactly one answer through, even when copies answer from several threads at
    // once.
    if (answered.exchange(true)) return;
    // `deliver` is moved into the posted task, so it runs at most once, and only on the main loop.
    run_on_main_loop([d = std::move(deliver), e = std::move(envelope)]() { d(e); });
  }
  // Runs when the last copy is destroyed; if an answer was already given, the flag makes this a
  // no-op.
  ~State() { answer(R"({"err":)" + json_string("Command " + command + " was dropped") + "}"); }
};

Reply::Reply(std::string command, std::function<void(std::string)> deliver)
    : state_(std::make_shared<State>(std::move(command), std::move(deliver))) {}

// `json` goes into the envelope as is, so it must already be valid JSON text, for example "null"
// or a json_string result.
void Reply::value(std::string json) const { state_->answer(R"({"ok":)" + json + "}"); }

void Reply::error(const CommandError& e) const { state_->answer(R"({"err":)" + e.to_json() + "}"); }

void Reply::text(const std::string& message) const { state_->answer(R"({"err":)" + json_string(message) + "}"); }

struct SchemeReply::State {
  std::function<void(SchemeResponse)> deliver;
  std::atomic<bool> answered{false};

  void answer(SchemeResponse r) {
    if (answered.exchange(true)) return;
    run_on_main_loop([d = std::move(deliver), r = std::move(r)]() { d(r); });
  }
  ~State() { answer(SchemeResponse{.status = 404, .content_type = "text/plain", .body = {}, .cache_control = {}}); }
};

SchemeReply::SchemeReply(std::function<void(SchemeResponse)> deliver)
    : state_(std::make_shared<State>(std::move(deliver))) {}

void SchemeReply::respond(SchemeResponse response) const { state_->answer(std::move(response)); }

std::vector<std::pair<std::string, std::string>> scheme_response_headers(const SchemeResponse& response,
                                                                         const std::string* csp) {
  std::vector<std::pair<std::string, std::string>> headers;
  if (!response.content_type.empty()) headers.emplace_back("Content-Type", response.content_type);
  if (!response.cache_control.empty()) headers.emplace_back("Cache-Control", response.cache_control);
  if (csp != nullptr) headers.emplace_back("Content-Security-Policy", *csp);
  // Added to every response, whatever its content type.
  headers.emplace_back("X-Content-Type-Options", "nosniff");
  return headers;
}

}  // namespace tess::desktop
