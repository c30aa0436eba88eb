#include "shell/dispatcher.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <functional>
#include <future>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "build_settings/version.hpp"
#include "config/settings.hpp"
#include "desktop/main_loop.hpp"
#include "desktop/window_commands.hpp"
#include "json/json.hpp"
#include "packs/records.hpp"
#include "rt/pool.hpp"
#include "server/commands.hpp"
#include "modes/catalog.hpp"
#include "modes/order.hpp"
#include "shell/account_commands.hpp"
#include "shell/events.hpp"
#include "shell/game_commands.hpp"
#include "shell/mods_read_commands.hpp"
#include "shell/mods_write_commands.hpp"
#include "shell/mods_import_commands.hpp"
#include "shell/pack_commands.hpp"
#include "shell/purge_command.hpp"
#include "shell/settings_commands.hpp"
#include "views/page_views.hpp"

namespace tess::shell {

namespace {

struct MemoryInfo {
  std::uint64_t total_mb = 0;
  std::uint32_t max_mb = 0;
};

}  // namespace
}  // namespace tess::shell

template <>
struct tess::json::Record<tess::shell::MemoryInfo> {
  using T = tess::shell::MemoryInfo;
  static constexpr std::string_view name = "MemoryInfo";
  static constexpr auto fields =
      std::tuple{field("totalMb", &T::total_mb, Absent::Required), field("maxMb", &T::max_mb, Absent::Required)};
};

namespace tess::shell {

namespace {

using Answer = CommandAnswer;

struct Context {
  App& app;
  desktop::Opener& opener;
  const desktop::AllowedHosts& hosts;
  std::string_view command;
  std::string_view window;  // the label of the window whose page called
  // Cancelled when the launcher quits, when a newer call supersedes this one (commands marked so) or when
  // the page cancels the call.
  const rt::CancelToken& cancel;
};

// ---- argument decoding -------------------------------------------------------------------------------

template <class T> struct Decoder {
  static std::expected<T, std::string> decode(const json::Value& value) {
    auto decoded = json::from_value<T>(value);
    if (!decoded) return std::unexpected(decoded.error().to_string());
    return std::move(*decoded);
  }
};

template <> struct Decoder<config::Settings> {
  static std::expected<config::Settings, std::string> decode(const json::Value& value) {
    auto decoded = config::settings_from_value(value);
    if (!decoded) return std::unexpected(decoded.error().to_string());
    return std::move(*decoded);
  }
};

template <class T> struct IsOptionalArg : std::false_type {};
template <class T> struct IsOptionalArg<std::optional<T>> : std::true_type {};

// Reads one page argument; false (with the rejection text) when it is missing or does not decode. An
// optional argument may be missing or null.
template <class T>
bool decode_arg(std::string_view command, const json::Value& args, std::string_view key, std::optional<T>& out,
                std::string& rejection) {
  const json::Value* value = args.find(key);
  std::expected<T, std::string> decoded;
  if constexpr (IsOptionalArg<T>::value) {
    if (value == nullptr || value->is_null()) {
      out.emplace();
      return true;
    }
    auto inner = Decoder<typename T::value_type>::decode(*value);
    if (inner) decoded = T(std::move(*inner));
    else decoded = std::unexpected(std::move(inner.error()));
  } else if (value == nullptr) {
    decoded = std::unexpected(fmt::format("command {} missing required key {}", command, key));
  } else {
    decoded = Decoder<T>::decode(*value);
  }
  if (!decoded) {
    rejection = fmt::format("invalid args `{}` for command `{}`: {}", key, command, decoded.error());
    return false;
  }
  out.emplace(std::move(*decoded));
  return true;
}

template <class... A, std::size_t... I>
std::expected<std::tuple<A...>, std::string> decode_args(std::string_view command, const json::Value& args,
                                                        const std::array<std::string_view, sizeof...(A)>& keys,
                                                        std::index_sequence<I...>) {
  [[maybe_unused]] const auto& unused = std::tie(command, args, keys);  // commands without page arguments
  std::tuple<std::optional<A>...> slots;
  std::string rejection;
  const bool decoded = (decode_arg<A>(command, args, keys[I], std::get<I>(slots), rejection) && ...);
  if (!decoded) return std::unexpected(std::move(rejection));
  return std::tuple<A...>{std::move(*std::get<I>(slots))...};
}

// ---- the table ---------------------------------------------------------------------------------------

using Runner = std::function<void(const Context&, const json::Value& args, const desktop::Reply&)>;

struct Entry {
  CommandInfo info;
  Runner run;
};

void answer(const desktop::Reply& reply, Answer outcome) {
  if (outcome) reply.value(std::move(*outcome));
  else reply.error(outcome.error());
}

template <class... A>
Entry command(std::string_view name, CommandKind kind, std::array<std::string_view, sizeof...(A)> keys,
              Answer (*body)(const Context&, A...)) {
  Runner run = [keys, body](const Context& ctx, const json::Value& args, const desktop::Reply& reply) {
    auto decoded = decode_args<A...>(ctx.command, args, keys, std::index_sequence_for<A...>{});
    if (!decoded) {
      reply.text(decoded.error());
      return;
    }
    answer(reply, std::apply([&](auto&&... a) { return body(ctx, std::move(a)...); }, std::move(*decoded)));
  };
  return Entry{CommandInfo{name, kind}, std::move(run)};
}

Entry superseded_by_next(Entry entry) {
  entry.info.superseded_by_next = true;
  return entry;
}

// ---- bodies ------------------------------------------------------------------------------------------

Answer null_answer() { return std::string("null"); }

Answer answer_void(const std::expected<void, CommandError>& outcome) {
  if (!outcome) return std::unexpected(outcome.error());
  return null_answer();
}

// Window work belongs to the event loop; a worker hands it over and waits for the outcome. A handover that
// never runs (the loop ended first) is a broken promise, which the runner reports as "internal".
template <class F> Answer on_event_loop(F work) {
  auto promise = std::make_shared<std::promise<Answer>>();
  auto outcome = promise->get_future();
  desktop::run_on_main_loop([promise, work = std::move(work)]() { promise->set_value(work()); });
  return outcome.get();
}

// A page asks once it listens to the events (at its start): it is told first the game states it may have
// missed, those of an update that failed while it was not loaded among them.
Answer get_game(const Context& ctx) {
  recap_for_page(ctx.app, ctx.window);
  const auto mode = ctx.app.state.slot.running_mode();
  if (!mode) return null_answer();
  return json::write_compact(GameStatePayload{*mode, GameState::Running, false, std::nullopt, std::nullopt, std::nullopt});
}

Answer get_memory_budget(const Context& ctx) {
  return json::write_compact(MemoryInfo{ctx.app.state.memory.total_mb, ctx.app.state.memory.max_mb});
}

Answer get_launcher_version(const Context&) { return desktop::json_string(build_settings::launcher_version()); }

Answer stop_game(const Context& ctx) {
  shell::stop_game(ctx.app);
  return null_answer();
}

Answer play(const Context& ctx, std::string mode_id) { return answer_void(shell::play(ctx.app, mode_id)); }
Answer install(const Context& ctx, std::string mode_id) { return answer_void(shell::install(ctx.app, mode_id)); }
Answer repair(const Context& ctx, std::string mode_id) { return answer_void(shell::repair(ctx.app, mode_id)); }

Answer get_modes(const Context& ctx) {
  auto order = ctx.app.state.settings.with([](const config::SettingsStore& s) { return s.settings.mode_order; });
  const auto modes = modes::order_modes(modes::catalog_snapshot(ctx.app.state.launcher->catalog()), order);
  return views::modes_page(modes);
}

Answer open_console(const Context& ctx) {
  return on_event_loop([&windows = ctx.app.desktop]() { return answer_void(desktop::open_console(windows)); });
}

Answer open_web(const Context& ctx, std::string label, std::string url, std::string title) {
  return on_event_loop([&windows = ctx.app.desktop, &hosts = ctx.hosts, label, url, title]() {
    return answer_void(desktop::open_web(windows, hosts, label, url, title));
  });
}

Answer open_external(const Context& ctx, std::string url) {
  return answer_void(desktop::open_external(ctx.opener, ctx.hosts, url));
}

Answer get_accounts(const Context& ctx) { return shell::get_accounts(ctx.app); }
Answer set_active_account(const Context& ctx, json::Uuid uuid) { return shell::set_active_account(ctx.app, uuid); }
Answer add_offline_account(const Context& ctx, std::string username) {
  return shell::add_offline_account(ctx.app, username);
}
Answer remove_account(const Context& ctx, json::Uuid uuid) { return shell::remove_account(ctx.app, uuid); }
Answer begin_microsoft_login(const Context& ctx) { return shell::begin_microsoft_login(ctx.app); }
Answer cancel_microsoft_login(const Context& ctx) { return shell::cancel_microsoft_login(ctx.app); }
Answer get_tessaly_account(const Context& ctx, json::Uuid uuid) { return shell::get_tessaly_account(ctx.app, uuid); }

Answer get_settings(const Context& ctx) { return shell::get_settings(ctx.app); }
Answer set_settings(const Context& ctx, config::Settings settings) {
  return shell::set_settings(ctx.app, std::move(settings));
}
Answer set_mode_order(const Context& ctx, std::vector<std::string> order) { return shell::set_mode_order(ctx.app, order); }
Answer get_playtime(const Context& ctx, std::string mode_id) { return shell::get_playtime(ctx.app, mode_id); }
Answer get_install_status(const Context& ctx, std::string mode_id) {
  return shell::get_install_status(ctx.app, mode_id);
}
Answer uninstall(const Context& ctx, std::string mode_id) { return shell::uninstall(ctx.app, mode_id); }

Answer purge_data(const Context& ctx) { return answer_void(shell::purge_data(ctx.app)); }

Answer get_mode_news(const Context& ctx, std::string mode_id) {
  auto mode = find_mode_or_error(*ctx.app.state.launcher, mode_id);
  if (!mode) return std::unexpected(mode.error());
  return page_form(server::get_mode_news(*ctx.app.state.launcher, *mode));
}

Answer ping_mode(const Context& ctx, std::string mode_id) {
  auto mode = find_mode_or_error(*ctx.app.state.launcher, mode_id);
  if (!mode) return std::unexpected(mode.error());
  return page_form(server::ping_mode(*mode));
}

Answer get_player_counts(const Context& ctx) {
  const auto& launcher = *ctx.app.state.launcher;
  return page_form(server::get_player_counts(launcher, [&launcher] { return modes::catalog_snapshot(launcher.catalog()); }));
}

Answer get_feed(const Context& ctx) { return page_form(server::get_feed(*ctx.app.state.launcher)); }

Answer get_discord_online(const Context& ctx) {
  const auto online = server::get_discord_online(*ctx.app.state.launcher);
  if (!online) return std::unexpected(command_error_from_core(online.error()));
  return *online ? std::to_string(**online) : null_answer();
}

// A command's answer written as its page form.
template <class T> Answer view_form(const std::expected<T, CommandError>& outcome) {
  if (!outcome) return std::unexpected(outcome.error());
  return json::write_compact(*outcome);
}

Answer mods_overview(const Context& ctx, std::string mode_id) {
  return view_form(shell::mods_overview(ctx.app, mode_id, ctx.cancel));
}

Answer mods_search(const Context& ctx, std::string mode_id, std::string query, std::optional<std::string> category,
                   std::string sort, std::uint32_t offset) {
  return view_form(shell::mods_search(ctx.app, mode_id, std::move(query), std::move(category), std::move(sort), offset,
                                     ctx.cancel));
}

Answer mods_project(const Context& ctx, std::string mode_id, std::string project) {
  return view_form(shell::mods_project(ctx.app, mode_id, project, ctx.cancel));
}

Answer mods_updates(const Context& ctx, std::string mode_id) {
  return view_form(shell::mods_updates(ctx.app, mode_id, ctx.cancel));
}

Answer mods_install(const Context& ctx, std::string mode_id, std::string project) {
  return view_form(shell::mods_install(ctx.app, mode_id, project));
}

Answer mods_force_import(const Context& ctx, std::string mode_id, std::vector<std::string> paths) {
  return view_form(shell::mods_force_import(ctx.app, mode_id, paths));
}

Answer mods_remove(const Context& ctx, std::string mode_id, std::string project) {
  return view_form(shell::mods_remove(ctx.app, mode_id, project));
}

Answer mods_set_enabled(const Context& ctx, std::string mode_id, std::string project, bool enabled) {
  return answer_void(shell::mods_set_enabled(ctx.app, mode_id, project, enabled));
}

Answer mods_update(const Context& ctx, std::string mode_id, std::string project) {
  return answer_void(shell::mods_update(ctx.app, mode_id, project));
}

Answer mods_set_version(const Context& ctx, std::string mode_id, std::string project, std::string version) {
  return answer_void(shell::mods_set_version(ctx.app, mode_id, project, version));
}

// A page form that can fail (a path that is not UTF-8 cannot reach the page).
Answer checked_page(const Result<std::string>& page) {
  if (!page) return std::unexpected(command_error_from_core(page.error()));
  return *page;
}

Answer get_options_sources(const Context& ctx, std::string mode_id) {
  return checked_page(views::options_sources_page(shell::get_options_sources(ctx.app, mode_id)));
}

Answer import_options(const Context& ctx, std::string mode_id, std::string path) {
  return answer_void(shell::import_options(ctx.app, mode_id, path));
}

Answer packs_sources(const Context& ctx, std::string mode_id, packs::PackKind kind) {
  auto sources = shell::packs_sources(ctx.app, mode_id, kind);
  if (!sources) return std::unexpected(sources.error());
  return checked_page(views::pack_sources_page(*sources));
}

Answer packs_import(const Context& ctx, std::string mode_id, packs::PackKind kind, std::vector<std::string> paths) {
  return view_form(shell::packs_import(ctx.app, mode_id, kind, paths));
}

Answer mods_import_sources(const Context& ctx, std::string mode_id) {
  return view_form(shell::mods_import_sources(ctx.app, mode_id, ctx.cancel));
}

using Text = std::string;
using Texts = std::vector<std::string>;
using OptionalText = std::optional<std::string>;
constexpr auto E = CommandKind::EventLoop;
constexpr auto A = CommandKind::Async;
constexpr auto B = CommandKind::Blocking;
constexpr auto M = CommandKind::ModrinthRead;

std::vector<Entry> build_table() {
  using K = std::string_view;
  using json::Uuid;
  using packs::PackKind;
  return {
      command<Text>("play", E, {K("modeId")}, &play),
      command<Text>("repair", E, {K("modeId")}, &repair),
      command<Text>("install", E, {K("modeId")}, &install),
      command("stop_game", A, {}, &stop_game),
      command("get_game", E, {}, &get_game),
      command("get_modes", E, {}, &get_modes),
      command("get_memory_budget", E, {}, &get_memory_budget),
      command("get_launcher_version", E, {}, &get_launcher_version),
      command("get_accounts", E, {}, &get_accounts),
      command<Uuid>("set_active_account", B, {K("uuid")}, &set_active_account),
      command<Text>("add_offline_account", B, {K("username")}, &add_offline_account),
      command<Uuid>("remove_account", B, {K("uuid")}, &remove_account),
      command("begin_microsoft_login", B, {}, &begin_microsoft_login),
      command("cancel_microsoft_login", E, {}, &cancel_microsoft_login),
      command("get_settings", E, {}, &get_settings),
      command<config::Settings>("set_settings", B, {K("settings")}, &set_settings),
      command<Texts>("set_mode_order", B, {K("order")}, &set_mode_order),
      command<Text>("get_playtime", B, {K("modeId")}, &get_playtime),
      command<Text>("get_install_status", B, {K("modeId")}, &get_install_status),
      command<Text>("uninstall", B, {K("modeId")}, &uninstall),
      command("open_console", A, {}, &open_console),
      command<Text, Text, Text>("open_web", A, {K("label"), K("url"), K("title")}, &open_web),
      command<Text>("open_external", E, {K("url")}, &open_external),
      command("purge_data", B, {}, &purge_data),
      command<Text, Text>("import_options", B, {K("modeId"), K("path")}, &import_options),
      command<Text>("get_options_sources", B, {K("modeId")}, &get_options_sources),
      command<Text, PackKind>("packs_sources", B, {K("modeId"), K("kind")}, &packs_sources),
      command<Text, PackKind, Texts>("packs_import", B, {K("modeId"), K("kind"), K("paths")}, &packs_import),
      command<Text>("mods_overview", M, {K("modeId")}, &mods_overview),
      superseded_by_next(command<Text, Text, OptionalText, Text, std::uint32_t>(
          "mods_search", M, {K("modeId"), K("query"), K("category"), K("sort"), K("offset")}, &mods_search)),
      command<Text, Text>("mods_project", M, {K("modeId"), K("project")}, &mods_project),
      command<Text>("mods_updates", M, {K("modeId")}, &mods_updates),
      command<Text, Text>("mods_install", B, {K("modeId"), K("project")}, &mods_install),
      command<Text, Texts>("mods_force_import", B, {K("modeId"), K("paths")}, &mods_force_import),
      command<Text, Text>("mods_remove", B, {K("modeId"), K("project")}, &mods_remove),
      command<Text, Text, bool>("mods_set_enabled", B, {K("modeId"), K("project"), K("enabled")}, &mods_set_enabled),
      command<Text, Text>("mods_update", B, {K("modeId"), K("project")}, &mods_update),
      command<Text, Text, Text>("mods_set_version", B, {K("modeId"), K("project"), K("version")}, &mods_set_version),
      command<Text>("mods_import_sources", M, {K("modeId")}, &mods_import_sources),
      command<Uuid>("get_tessaly_account", B, {K("uuid")}, &get_tessaly_account),
      command<Text>("get_mode_news", B, {K("modeId")}, &get_mode_news),
      command("get_feed", B, {}, &get_feed),
      command("get_player_counts", B, {}, &get_player_counts),
      command("get_discord_online", B, {}, &get_discord_online),
      command<Text>("ping_mode", B, {K("modeId")}, &ping_mode),
  };
}

const std::vector<Entry>& table() {
  static const std::vector<Entry> entries = build_table();
  return entries;
}

// A body that throws is answered as a lost task would be: "internal" with what it threw.
void run_guarded(const Entry& entry, const Context& ctx, const json::Value& args, const desktop::Reply& reply) {
  try {
    entry.run(ctx, args, reply);
  } catch (...) {
    reply.error(command_error("internal", rt::detail::describe_current_exception()));
  }
}

}  // namespace

std::span<const CommandInfo> command_table() {
  static const std::vector<CommandInfo> infos = [] {
    std::vector<CommandInfo> out;
    for (const Entry& e : table()) out.push_back(e.info);
    return out;
  }();
  return infos;
}

rt::CancelToken Dispatcher::supersede(std::string_view command) {
  rt::CancelToken fresh = app_.state.launcher->net().cancel.child();
  std::optional<rt::CancelToken> previous;
  {
    std::lock_guard lock(latest_mutex_);
    auto [it, added] = latest_.try_emplace(command, fresh);
    if (!added) previous = std::exchange(it->second, fresh);
  }
  if (previous) {
    previous->cancel();
    release_cancelled_reads();
  }
  return fresh;
}

void Dispatcher::release_cancelled_reads() { app_.runtime.modrinth_reads().release_cancelled(); }

void Dispatcher::cancel(std::string_view window_label, std::string_view call_id) {
  std::optional<rt::CancelToken> token;
  {
    std::lock_guard lock(named_mutex_);
    const auto found = named_.find(CallKey{std::string(window_label), std::string(call_id)});
    if (found != named_.end()) token = found->second;
  }
  if (!token) return;
  token->cancel();
  release_cancelled_reads();
}

void Dispatcher::forget(const CallKey& call, const rt::CancelToken& cancel) {
  std::lock_guard lock(named_mutex_);
  const auto found = named_.find(call);
  if (found != named_.end() && found->second.stop_token() == cancel.stop_token()) named_.erase(found);
}

Dispatcher::Dispatcher(App& app, desktop::Opener& opener, desktop::AllowedHosts hosts,
                       desktop::CommandHandler* fallback)
    : app_(app), opener_(opener), hosts_(std::move(hosts)), fallback_(fallback) {}

void Dispatcher::handle(desktop::CommandCall call, desktop::Reply reply) {
  const auto& entries = table();
  const auto found = std::find_if(entries.begin(), entries.end(),
                                  [&](const Entry& e) { return e.info.name == call.name; });
  if (found == entries.end()) {
    if (fallback_ != nullptr) fallback_->handle(std::move(call), std::move(reply));
    else reply.text(fmt::format("Command {} not found", call.name));
    return;
  }
  const Entry& entry = *found;
  auto args = json::read_bytes<json::Value>(call.args_json).value_or(json::Value());
  // Calls are superseded in the order they come, not in the order the pool happens to start them. Every
  // token is a child of the launcher's own, which quitting cancels like every other request.
  rt::CancelToken cancel =
      entry.info.superseded_by_next ? supersede(entry.info.name) : app_.state.launcher->net().cancel.child();
  std::string window = call.window_label;
  std::optional<CallKey> named;
  if (!call.call_id.empty()) {
    named = CallKey{std::move(call.window_label), std::move(call.call_id)};
    std::lock_guard lock(named_mutex_);
    named_.insert_or_assign(*named, cancel);
  }
  // A Modrinth read given up while it waited for its turn answers "cancelled" and its body never runs: the
  // lane starts it outside its count once told of the cancel, or at its turn, which then ends at once.
  const bool waits_its_turn = entry.info.kind == CommandKind::ModrinthRead;
  auto job = [this, &entry, args = std::move(args), reply = std::move(reply), cancel,
              named = std::move(named), window = std::move(window), waits_its_turn]() {
    if (waits_its_turn && cancel.is_cancelled()) {
      reply.error(command_error_from_core(error::Cancelled{}));
    } else {
      run_guarded(entry, Context{app_, opener_, hosts_, entry.info.name, window, cancel}, args, reply);
    }
    if (named) forget(*named, cancel);
  };
  switch (entry.info.kind) {
    case CommandKind::EventLoop: job(); break;
    case CommandKind::Async: app_.runtime.tasks().post(std::move(job)); break;
    case CommandKind::Blocking: app_.runtime.blocking().post(std::move(job)); break;
    case CommandKind::ModrinthRead:
      app_.runtime.modrinth_reads().post(std::move(job), std::move(cancel));
      break;
  }
}

}  // namespace tess::shell
