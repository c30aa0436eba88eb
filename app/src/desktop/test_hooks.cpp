/*
 * Reads the test-only switches and the endpoints file into a TestHooks value, which the other
 * functions then use. apply_test_services writes the file's hosts, root and keys into the launcher
 * settings, make_start_calls hands the "--test-call" commands to a handler, and TestCommands
 * answers the test and window commands of pages. take_test_hooks has to run first, since the other
 * two only read what it collected.
 */
#include "desktop/test_hooks.hpp"

#include <fstream>

#include "desktop/window_commands.hpp"
#include "json/json.hpp"
#include "log/log.hpp"

namespace tess::desktop {

namespace {

constexpr std::string_view kTarget = "tess_launcher_lib::desktop";

// The page's arguments: an object, or nothing usable.
class Args {
 public:
  // JSON that does not parse becomes an empty value, so every lookup below then answers as for a
  // missing key.
  explicit Args(const std::string& json) : value_(json::read_bytes<json::Value>(json).value_or(json::Value())) {}

  std::string text(const char* key) const {
    const json::Value* v = value_.find(key);
    // A missing key or a value that is not a string gives an empty string: {"code": 3} reads
    // "code" as "".
    return v != nullptr && v->if_string() != nullptr ? *v->if_string() : std::string();
  }
  std::string json(const char* key) const {
    const json::Value* v = value_.find(key);
    // Any value is written back as compact JSON; a missing key gives the literal null, which an
    // emitted payload then carries.
    return v != nullptr ? json::write_compact(*v) : "null";
  }

 private:
  json::Value value_;
};

void answer(const Reply& reply, const std::expected<void, CommandError>& outcome) {
  if (outcome) reply.value("null");
  else reply.error(outcome.error());
}

// "NAME ARGS" as the main window's page calls it.
CommandCall start_call(std::string_view text) {
  const auto space = text.find(' ');
  // Without a space the whole text is the name and the arguments default to "{}": 'play {"id":1}'
  // gives name "play" and args '{"id":1}', while "play" alone gives args "{}".
  const std::string_view args = space == std::string_view::npos ? std::string_view("{}") : text.substr(space + 1);
  // The call carries the main window's label and the app's own origin, as the main window's page
  // would send it, with an empty call id.
  return CommandCall{.name = std::string(text.substr(0, space)),
                     .args_json = std::string(args),
                     .window_label = "main",
                     .origin = "app://localhost",
                     .call_id = ""};
}

}  // namespace

TestHooks take_test_hooks(std::vector<std::string>& args) {
  TestHooks hooks;
  constexpr std::string_view kEndpoints = "--test-endpoints=";
  constexpr std::string_view kCall = "--test-call=";
  // Each recognised switch is recorded and erased from args; the two flag branches return the
  // assigned true, so those are erased too. Anything else stays for the caller.
  std::erase_if(args, [&](const std::string& a) {
    if (a == "--automation") return hooks.automation = true;
    if (a == "--test-unwatched-take-over") return hooks.unwatched_take_over = true;
    if (a.starts_with(kEndpoints)) {
      hooks.endpoints_file = a.substr(kEndpoints.size());
      return true;
    }
    if (a.starts_with(kCall)) {
      hooks.start_calls.push_back(start_call(std::string_view(a).substr(kCall.size())));
      return true;
    }
    return false;
  });
  // The file is read only when named; a file that cannot be opened yields no lines and so no
  // overrides.
  if (hooks.endpoints_file) {
    std::ifstream in(*hooks.endpoints_file);
    for (std::string line; std::getline(in, line);) {
      const auto eq = line.find('=');
      // Lines without '=' are skipped; only the first '=' splits, so a value may itself contain
      // '='.
      if (eq == std::string::npos) continue;
      const std::string key = line.substr(0, eq);
      const std::string value = line.substr(eq + 1);
      if (key == "web_origin") hooks.web_origins.push_back(value);
      else if (key == "opener") hooks.opener.push_back(value);
      else hooks.services.insert_or_assign(key, value);
    }
  }
  return hooks;
}

std::expected<void, std::string> apply_test_services(const TestHooks& hooks, launcher::LauncherSettings& launcher,
                                                     std::string& updater_key) {
  // Starts from the production hosts, so a host key left out of the file keeps its build value.
  endpoints::Hosts hosts = endpoints::Hosts::production();
  const std::map<std::string_view, std::string endpoints::Hosts::*> host_keys = {
      {"microsoft_login", &endpoints::Hosts::microsoft_login},
      {"xbox_user", &endpoints::Hosts::xbox_user},
      {"xsts", &endpoints::Hosts::xsts},
      {"minecraft_services", &endpoints::Hosts::minecraft_services},
      {"session_server", &endpoints::Hosts::session_server},
      {"vendor_meta", &endpoints::Hosts::vendor_meta},
      {"vendor_resources", &endpoints::Hosts::vendor_resources},
      {"modrinth", &endpoints::Hosts::modrinth},
      {"fabric_meta", &endpoints::Hosts::fabric_meta},
      {"discord", &endpoints::Hosts::discord},
      {"web_api", &endpoints::Hosts::web_api},
      {"web_root", &endpoints::Hosts::web_root},
      {"store", &endpoints::Hosts::store}};
  std::optional<std::string> invite;
  for (const auto& [key, value] : hooks.services) {
    if (const auto host = host_keys.find(key); host != host_keys.end()) {
      // The pointer to member picks the Hosts field that this key names and overwrites it.
      hosts.*(host->second) = value;
    } else if (key == "launcher_service") {
      // A trailing slash is ensured: a root "svc" becomes "svc/", and "svc/" is kept as is.
      launcher.service_root = value.ends_with('/') ? value : value + "/";
    } else if (key == "catalog_key") {
      auto decoded = modes::decode_verifying_key(value);
      if (!decoded) return std::unexpected("catalog_key: " + core_error_display(decoded.error()));
      launcher.catalog_key = *decoded;
    } else if (key == "updater_key") {
      updater_key = value;
    } else if (key == "discord_invite") {
      invite = value;
    } else {
      // The map is visited in key order, so settings changed by keys sorted before the unknown one
      // stay changed when this error returns.
      return std::unexpected("unknown key in the endpoints file: " + key);
    }
  }
  // Endpoints are rebuilt from the hosts after the loop, and the invite is set only afterwards so
  // that the rebuild cannot overwrite it.
  launcher.endpoints = endpoints::build_endpoints(hosts);
  if (invite) launcher.endpoints.discord_invite = *invite;
  return {};
}

void make_start_calls(const TestHooks& hooks, CommandHandler& handler) {
  for (const CommandCall& call : hooks.start_calls) {
    // Calls are handed over in the order given; each reply logs its envelope under the call's
    // name.
    handler.handle(call, Reply(call.name, [name = call.name](const std::string& envelope) {
                     log::info(kTarget, log::formatted("test call {} answered {}", name, envelope));
                   }));
  }
}

void TestCommands::handle(CommandCall call, Reply reply) {
  const Args args(call.args_json);
  // The raw argument text is pasted into the answer unparsed, so it appears exactly as the page
  // sent it.
  if (call.name == "test_echo") {
    reply.value(R"({"args":)" + call.args_json + R"(,"window":)" + json_string(call.window_label) +
                R"(,"origin":)" + json_string(call.origin) + "}");
  } else if (call.name == "test_fail") {
    reply.error(CommandError{args.text("code"), args.text("message")});
  } else if (call.name == "test_emit") {
    const std::string target = args.text("target");
    // An empty or missing target is passed as no target at all.
    windows_.emit(args.text("event"), args.json("payload"),
                  target.empty() ? std::nullopt : std::optional<std::string>(target));
    reply.value("null");
  } else if (call.name == "test_open_web") {
    // The label gets the "web-" prefix, so "docs" opens window "web-docs"; size, minimum size and
    // flags are the same for every such window.
    auto spec = WindowSpec{.label = "web-" + args.text("label"), .page = args.text("url"), .title = args.text("title"),
                           .width = 800, .height = 600, .min_width = 400, .min_height = 300, .decorated = true,
                           .centred = true, .maximized = false, .visible = true, .load_page = true,
                           .background = std::nullopt};
    if (auto made = windows_.open_web_window(spec); !made) reply.error(CommandError{"window", made.error()});
    else reply.value("null");
  } else if (call.name == "open_console") {
    answer(reply, open_console(windows_));
  } else if (call.name == "open_web") {
    answer(reply, open_web(windows_, hosts_, args.text("label"), args.text("url"), args.text("title")));
  } else if (call.name == "open_external") {
    answer(reply, open_external(opener_, hosts_, args.text("url")));
  } else {
    // Unknown names are answered with plain text rather than a CommandError.
    reply.text("Command " + call.name + " not found");
  }
}

}  // namespace tess::desktop
