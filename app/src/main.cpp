// Program entry of the launcher: a one-shot data purge ("--purge-data"), or the desktop application.
//
// The desktop application starts in this order: the single-instance rule (a second start only asks the
// first one to show its main window), without a GPU the GL drivers kept out of the process, the
// configuration (built on a thread with an 8 MiB stack), the desktop with its main window created hidden
// (its page is loaded when first needed), then setup, and the event loop until the player quits.
// Quitting releases the single-instance channel first, then stops the work in flight (cancelled, queued
// jobs dropped, running ones given a few seconds) before anything that work uses goes.
// The shell core (application state, command dispatcher, art scheme, data purge) plugs in at the places
// marked "shell:".

#include <gtk/gtk.h>
#include <spdlog/spdlog.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "build_settings/network.hpp"
#include "build_settings/version.hpp"
#include "desktop/app_config.hpp"
#include "desktop/emblem.hpp"
#include "desktop/executable.hpp"
#include "desktop/gpu.hpp"
#include "desktop/gtk_desktop.hpp"
#include "desktop/launch_at_login.hpp"
#include "desktop/log_file.hpp"
#include "desktop/main_page.hpp"
#include "desktop/opener.hpp"
#include "desktop/single_instance.hpp"
#include "desktop/tray.hpp"
#include "desktop/web_sandbox.hpp"
#include "desktop/window_lifecycle.hpp"
#include "fs/data_dir.hpp"
#include "fs/private_folder.hpp"
#include "launcher/launcher.hpp"
#include "log/log.hpp"
#include "platform/files.hpp"
#include "platform/folders.hpp"
#include "platform/memory.hpp"
#include "presence/input.hpp"
#include "purge/purge.hpp"
#include "self_update/updater_service.hpp"
#include "shell/app.hpp"
#include "shell/catalog_tasks.hpp"
#include "shell/core_game_services.hpp"
#include "shell/dispatcher.hpp"
#include "shell/game_commands.hpp"
#include "shell/purge_command.hpp"
#include "shell/shell_hooks.hpp"
#include "shell/shutdown.hpp"
#ifdef TESS_TEST_HOOKS
#include "desktop/test_hooks.hpp"
#include "shell/test_hooks_games.hpp"
#endif

namespace {

using namespace tess::desktop;

constexpr std::string_view kTarget = "tess_launcher_lib";

// One-shot purge: 1 when there is no data folder to name, 2 when something could not be removed. It
// prints nothing: the records of the core's purge are dropped.
int purge_data_cli() {
  spdlog::set_level(spdlog::level::off);
  const auto data_dir = tess::fs::default_data_dir();
  if (!data_dir) return 1;
  return tess::purge::purge_all_data(*data_dir).empty() ? 0 : 2;
}

int fail(const std::string& text) {
  std::fprintf(stderr, "error while running Tessaly: %s\n", text.c_str());
  return 1;
}

// Starts the program file anew in place of the current image (after a self-update, the new build): the
// single-instance lock is released first, so the new image does not find the old one still holding it,
// and the player's creation mask is given back, so the new image starts as this one did.
void restart(std::optional<SingleInstance>& instance, const std::filesystem::path& executable, char** argv,
             tess::platform::CreationMask player_mask) {
  instance.reset();
  const tess::platform::CreationMask own = ::umask(player_mask);
  execv(executable.c_str(), argv);
  ::umask(own);
  tess::log::error(kTarget, tess::log::formatted("cannot restart: {}", std::strerror(errno)));
}

int run(std::vector<std::string> args, char** argv) {
  tess::platform::return_large_blocks_when_freed();
  const tess::platform::CreationMask player_mask = tess::platform::keep_new_files_private();
  const auto executable = this_executable();  // before anything can replace the file
  if (!executable) return fail(executable.error());
  tess::launcher::LauncherSettings services;
  std::string updater_key = TESS_UPDATER_PUBLIC_KEY;
#ifdef TESS_TEST_HOOKS
  const TestHooks hooks = take_test_hooks(args);
  if (auto applied = apply_test_services(hooks, services, updater_key); !applied) return fail(applied.error());
#endif
  auto channel = instance_channel_dir(tess::platform::process_env());
  if (!channel) return fail(channel.error());
  auto instance = SingleInstance::claim(*channel);
  if (!instance) return fail(instance.error());
  if (!instance->has_value()) return 0;  // the running launcher shows its window instead
  if (!gpu_present()) keep_gl_drivers_out_of_the_launcher();  // while no other thread runs
  auto web_sandbox = probe_web_sandbox();  // beside the configuration and the opening of the display

  auto config = build_app_config_on_own_thread(services.endpoints.discord_invite);
  if (!config) {
    std::fprintf(stderr, "%s\n", config.error().c_str());
    return 101;
  }
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display");
  const auto folders = tess::platform::app_folders(tess::platform::process_env());
  if (!folders.data || !folders.cache || !folders.logs) {
    return fail("cannot resolve the application folders (HOME is not set)");
  }
  // Before the log and the web engine write there: folders an earlier version left open to other users
  // are closed, the files in them included.
  const auto data_folder = tess::fs::make_private_folder(*folders.data);
  const auto cache_folder = tess::fs::make_private_folder(*folders.cache);
  LauncherLog launcher_log(*folders.logs);
  if (!launcher_log.file_error().empty()) {
    tess::log::warn(kTarget, tess::log::formatted("no log file: {}", launcher_log.file_error()));
  }
  for (const auto& made : {data_folder, cache_folder}) {
    if (made) continue;
    tess::log::warn(kTarget, tess::log::formatted("no private folder: {}", tess::core_error_display(made.error())));
  }
  for (const std::string_view setting : tess::build_settings::placeholder_settings()) {
    tess::log::warn(
        kTarget,
        tess::log::formatted("this build still carries the placeholder of {}; what needs it fails", setting));
  }

  DesktopOptions options{.assets = config->assets,
                         .content_security_policy = config->content_security_policy,
                         .hosts = config->hosts,
                         .data_dir = *folders.data,
                         .cache_dir = *folders.cache,
                         .page_network = config->page_network,
                         .web_sandbox = web_sandbox.get(),
                         .automation = false,
                         .extra_web_origins = {}};
#ifdef TESS_TEST_HOOKS
  options.automation = hooks.automation;
  options.extra_web_origins = hooks.web_origins;
#endif
  GtkDesktop desktop(std::move(options));
  if (auto icon = use_emblem_as_window_icon(); !icon) {
    tess::log::warn(kTarget, tess::log::formatted("no window icon: {}", icon.error()));
  }
  if (auto made = desktop.open_app_window(config->main_window); !made) return fail(made.error());
  // A start that shows the window starts its page's web processes now, while the rest of setup runs; a
  // start into the tray loads no page until one is needed.
  if (!asks_to_start_minimized(args)) desktop.load_page("main");

  std::unique_ptr<Tray> tray;
  WindowLifecycle lifecycle(desktop, [&tray]() { return tray != nullptr && tray->host_available(); });
  desktop.set_close_hook([&lifecycle](std::string_view label) { return lifecycle.on_close_request(label); });
  (*instance)->serve([&lifecycle]() { lifecycle.show_main_window(); });
  desktop.set_restart_hook([&instance, &executable, argv, &desktop, player_mask]() {
    restart(*instance, *executable, argv, player_mask);
    desktop.quit(1);
  });

  // setup: data directory, application state, the command dispatcher, the "tess-art" handler and the
  // take-over of a running game come before the tray; the background work (presence, catalog refresh, mode
  // updates) starts last.
  const auto data_dir = tess::fs::default_data_dir();
  if (!data_dir) return fail("cannot resolve the user data directory");
  if (auto prepared = tess::fs::prepare_data_dir(*data_dir); !prepared) {
    return fail(tess::core_error_display(prepared.error()));
  }
  tess::log::info(kTarget, tess::log::formatted("data dir: {}", data_dir->string()));
  // In the launcher, disabled, hidden: the settings and the window set the rest.
  tess::presence::PresenceSender presence(tess::presence::PresenceInput{});
  const std::string release_endpoint = services.service_root + "v1/latest.json";
  auto state = tess::shell::AppState::open(*data_dir, presence, std::move(services));
  if (!state) return fail(tess::core_error_display(state.error()));
  const auto games = tess::shell::core_game_services(*(*state)->launcher);  // goes before the state
#ifdef TESS_TEST_HOOKS
  tess::shell::UnwatchableTakeOver unwatchable(*games);
  tess::shell::GameServices& game_side = hooks.unwatched_take_over ? unwatchable : *games;
#else
  tess::shell::GameServices& game_side = *games;
#endif
  const auto autostart = program_autostart(*executable);
  tess::shell::Runtime runtime;  // stopped once the event loop ends, before anything its tasks use goes
  tess::shell::App app{**state, desktop, runtime, game_side, *autostart, folders};
  tess::self_update::UpdaterService updater(
      tess::self_update::SelfUpdater({.endpoint = release_endpoint,
                                      .public_key = updater_key,
                                      .platform = "linux-x86_64",
                                      .current_version = std::string(tess::build_settings::launcher_version()),
                                      .executable = *executable}),
      (*state)->launcher->net().client, desktop);
  desktop.set_updater(&updater);
  MainPage page(desktop, updater);
  lifecycle.set_page(&page);
  tess::shell::AppShellHooks shell(app);
  lifecycle.set_shell(&shell);
#ifdef TESS_TEST_HOOKS
  SpawnOpener opener =
      hooks.opener.empty() ? SpawnOpener(player_mask) : SpawnOpener(player_mask, hooks.opener);
  TestCommands test_commands(desktop, config->hosts, opener);
  tess::shell::Dispatcher dispatcher(app, opener, config->hosts, &test_commands);
#else
  SpawnOpener opener(player_mask);
  tess::shell::Dispatcher dispatcher(app, opener, config->hosts);
#endif
  desktop.set_command_handler(&dispatcher);
  desktop.set_art_handler([&app](std::string uri, SchemeReply reply) {
    tess::shell::serve_art_request(app, uri, std::move(reply));
  });
  tess::shell::reattach_running_game(app);
  auto tray_icon = export_emblem_file(*folders.cache);
  if (!tray_icon) {
    tess::log::warn(kTarget,
                    tess::log::formatted("the tray's emblem cannot be written: {}", tray_icon.error()));
  }
  tray = std::make_unique<Tray>(Tray::Actions{.open = [&lifecycle]() { lifecycle.show_main_window(); },
                                              .quit = [&lifecycle]() { lifecycle.quit(); }},
                                tray_icon.value_or(std::filesystem::path()));
  const bool launch_at_login = app.state.settings.with([](const auto& s) { return s.settings.launch_at_login; });
  sync_launch_at_login(*autostart, launch_at_login);
  const bool minimized = started_minimized(tray->host_available(), args);
  tess::log::info(kTarget, tess::log::formatted("start: minimized={}", minimized));
  if (minimized) page.look_for_releases();
  else lifecycle.show_main_window();
  tess::shell::start_background_work(app);
#ifdef TESS_TEST_HOOKS
  make_start_calls(hooks, dispatcher);
#endif

  const int exit_code = desktop.run();
  // Quitting: a new start is answered by a new launcher from now on, whatever this one still has to end
  // (its sweeps leave the temporary files this process still writes: their names tell that it lives).
  instance->reset();
  if (!tess::shell::stop_work(app, std::chrono::steady_clock::now() + tess::shell::kStopDeadline)) {
    // Tasks in flight are abandoned with the process: what they use is never destroyed under them.
    tess::log::warn(kTarget, "some work had not ended; leaving it behind");
    launcher_log.flush();
    spdlog::shutdown();
    std::_Exit(exit_code);
  }
  return exit_code;
}

}  // namespace

int main(int argc, char** argv) {
  if (tess::shell::purge_mode_requested(argc, argv)) return purge_data_cli();
  return run(std::vector<std::string>(argv + std::min(argc, 1), argv + argc), argv);
}
