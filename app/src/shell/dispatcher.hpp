#pragma once
// The single entry of the page's 45 commands. A call is selected by its exact name, its page arguments are
// read by their exact keys and decoded (the first that does not decode rejects the call with a plain
// text, and the body does not run), and the body runs where the command's kind says: at once on the event
// loop, on the task pool, on the blocking pool for bodies that work on files or may wait long (on a
// network service, a mods resync behind the instance lock, the network account link behind its
// per-account lock), so the task pool always has a thread for the page's quick commands whatever a peer
// does, or, for the page's Modrinth reads, on the blocking pool through the runtime's lane of those reads,
// so that they never take its threads from the others. A body answers a JSON value or a CommandError.
//
// Every call carries a token, cancelled when the launcher quits, when a newer call of a command that
// supersedes its calls comes, or when the page cancels the call by its name; the bodies that wait on a
// peer end with "cancelled" at once.

#include <map>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "desktop/bridge.hpp"
#include "desktop/link_policy.hpp"
#include "desktop/opener.hpp"
#include "rt/cancel.hpp"
#include "shell/app.hpp"

namespace tess::shell {

enum class CommandKind { EventLoop, Async, Blocking, ModrinthRead };

struct CommandInfo {
  std::string_view name;
  CommandKind kind;
  // A newer call of the command cancels the one still running: only the page's latest call is waited for.
  bool superseded_by_next = false;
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
  void cancel(std::string_view window_label, std::string_view call_id) override;

 private:
  using CallKey = std::pair<std::string, std::string>;  // window label, the page's call id

  // A fresh token for a new call of the command (cancelled also when the launcher shuts down), cancelling
  // the one of its previous call.
  rt::CancelToken supersede(std::string_view command);
  // A waiting Modrinth read whose token was just cancelled answers at once instead of at its turn.
  void release_cancelled_reads();
  // Forgets the named call, unless a later call of the page took its name (a reloaded page names its calls
  // anew).
  void forget(const CallKey& call, const rt::CancelToken& cancel);

  App& app_;
  desktop::Opener& opener_;
  desktop::AllowedHosts hosts_;
  desktop::CommandHandler* fallback_;
  std::mutex latest_mutex_;
  std::map<std::string_view, rt::CancelToken, std::less<>> latest_;  // by command, under `latest_mutex_`
  std::mutex named_mutex_;
  std::map<CallKey, rt::CancelToken> named_;  // the running calls the page named, under `named_mutex_`
};

}  // namespace tess::shell
