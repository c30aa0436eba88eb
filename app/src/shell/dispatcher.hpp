#pragma once
// The single entry of the page's 45 commands. A call is selected by its exact name, its page arguments are
// read by their exact keys and decoded (the first that does not decode rejects the call with a plain
// text, and the body does not run), and the body runs where the command's kind says: at once on the event
// loop, on the task pool, or on the blocking pool for bodies that work on files or may wait long (a mods
// resync behind the instance lock, the network account link behind its per-account lock), so the task
// pool always has a thread for the page's quick commands. A body answers a JSON value or a CommandError.

#include <span>
#include <string_view>

#include "desktop/bridge.hpp"
#include "desktop/link_policy.hpp"
#include "desktop/opener.hpp"
#include "shell/app.hpp"

namespace tess::shell {

enum class CommandKind { EventLoop, Async, Blocking };

struct CommandInfo {
  std::string_view name;
  CommandKind kind;
};

// Every command of the page, in the order of its table.
std::span<const CommandInfo> command_table();

class Dispatcher final : public desktop::CommandHandler {
 public:
  // `fallback` answers the names that no command has (test builds add their own commands there);
  // without one they are rejected with "Command {name} not found".
  Dispatcher(App& app, desktop::Opener& opener, desktop::AllowedHosts hosts,
             desktop::CommandHandler* fallback = nullptr);

  void handle(desktop::CommandCall call, desktop::Reply reply) override;

 private:
  App& app_;
  desktop::Opener& opener_;
  desktop::AllowedHosts hosts_;
  desktop::CommandHandler* fallback_;
};

}  // namespace tess::shell
