#pragma once
// The channel between the page and the shell: a command call from a window's page with its JSON
// arguments, and the one answer it gets (a JSON value, a command error, or a plain-text refusal of the
// framework). Answers may be given later and from any thread; they reach the page on the event loop. A page
// that names its call may cancel it while it runs (a read whose view has gone); the call then answers as
// its command does when cancelled.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop/command_error.hpp"

namespace tess::desktop {

struct CommandCall {
  std::string name;
  std::string args_json;     // the page's argument object, "{}" when it passed none
  std::string window_label;  // "main", "console"
  std::string origin;        // the calling page's origin, "app://localhost"
  std::string call_id;       // the page's name for the call, which its cancel gives; "" when it gave none
};

// One-shot and copyable; the first answer wins. When the last copy goes unanswered the call is
// rejected with "Command {name} was dropped".
class Reply {
 public:
  // `deliver` runs on the event loop with the answer envelope: {"ok":V}, or {"err":E} with E a
  // command error object or a JSON string.
  Reply(std::string command, std::function<void(std::string envelope)> deliver);

  void value(std::string json) const;
  void error(const CommandError& e) const;
  void text(const std::string& message) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// The shell's side of the channel. `handle` runs on the event loop; an unknown name is answered with
// reply.text("Command {name} not found").
class CommandHandler {
 public:
  virtual ~CommandHandler() = default;
  virtual void handle(CommandCall call, Reply reply) = 0;
  // The page of that window no longer needs its call of that name. Handlers whose calls cannot be cancelled
  // ignore it.
  virtual void cancel(std::string_view /*window_label*/, std::string_view /*call_id*/) {}
};

// The answer to a request on a URI scheme served by the shell ("tess-art").
struct SchemeResponse {
  int status = 200;
  std::string content_type;
  std::string body;
  std::string cache_control;  // the "Cache-Control" header, when not empty
};

// The headers a scheme response goes out with: its "Content-Type" (once a response has headers of its
// own, WebKit reads the type from them, and under "nosniff" it refuses a stylesheet or script without
// one), its "Cache-Control", the page's "Content-Security-Policy" when `csp` is given, and
// "X-Content-Type-Options: nosniff".
std::vector<std::pair<std::string, std::string>> scheme_response_headers(const SchemeResponse& response,
                                                                         const std::string* csp);

// One-shot, copyable, answerable from any thread; unanswered requests get a 404 when the last copy goes.
class SchemeReply {
 public:
  explicit SchemeReply(std::function<void(SchemeResponse)> deliver);
  void respond(SchemeResponse response) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Serves one request (its full URI) on a shell scheme; runs on the event loop.
using SchemeHandler = std::function<void(std::string uri, SchemeReply reply)>;

}  // namespace tess::desktop
