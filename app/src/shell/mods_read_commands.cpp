/*
 * Each command checks that the mode exists for mods, asks the mods layer through a Modrinth read
 * client bound to the call's cancel token, and turns the result into the page's view types. Core
 * errors become command errors through one helper, while the mode lookup's own error is passed on
 * as is.
 */
#include "shell/mods_read_commands.hpp"

#include "mods/modrinth.hpp"
#include "mods/views.hpp"

namespace tess::shell {

namespace {

std::unexpected<CommandError> refuse_core(const CoreError& error) {
  return std::unexpected(command_error_from_core(error));
}

// Flattens the player's mod record together with what the overview found about it: its display
// name, its staleness and whether the pack provides it.
InstalledModView installed_view(const mods::InstalledMod& installed) {
  const mods::PlayerMod& m = installed.mod;
  return InstalledModView{m.project,   m.slug,         installed.display_name, m.description,
                          m.icon_url,  m.version,      m.enabled,              m.is_explicit,
                          installed.stale, installed.provided_by_pack};
}

}  // namespace

std::expected<ModsOverview, CommandError> mods_overview(App& app, const std::string& mode_id,
                                                        const rt::CancelToken& cancel) {
  // An unknown mode stops the command before any Modrinth request.
  auto mode = find_mode_for_mods(*app.state.launcher, mode_id);
  if (!mode) return std::unexpected(mode.error());
  auto& launcher = *app.state.launcher;
  auto data = mods::mods_overview(launcher, mods::modrinth_read_client(launcher, cancel), mode_id);
  if (!data) return refuse_core(data.error());
  // The pack view starts empty and the installed list starts empty; both are filled below.
  ModsOverview overview{mode->minecraft, std::move(data->loader), std::nullopt, {}, std::move(data->manual),
                        data->pending};
  if (data->pack) {
    // The count is read before the files are moved into the view.
    const std::uint64_t count = data->pack->files.size();
    overview.pack = PackView{std::move(data->pack->name), std::move(data->pack->version_number), count,
                             std::move(data->pack->files)};
  }
  for (const auto& installed : data->installed) overview.installed.push_back(installed_view(installed));
  return overview;
}

std::expected<SearchPageView, CommandError> mods_search(App& app, const std::string& mode_id, std::string query,
                                                        std::optional<std::string> category, std::string sort,
                                                        std::uint32_t offset, const rt::CancelToken& cancel) {
  auto mode = find_mode_for_mods(*app.state.launcher, mode_id);
  if (!mode) return std::unexpected(mode.error());
  auto& launcher = *app.state.launcher;
  // Search is always for Fabric mods of the mode's Minecraft version; offset is the start of the
  // result page the page asked for.
  mods::SearchQuery search{std::move(query), std::move(category), mode->minecraft, std::string(mods::kFabricLoader),
                           std::move(sort), offset};
  auto results =
      mods::search_mode_mods(launcher, mods::modrinth_read_client(launcher, cancel), mode_id, search);
  if (!results) return refuse_core(results.error());
  SearchPageView view{{}, results->page.total_hits, results->page.offset};
  // Hits and states are parallel, with states[i] as the install state of hits[i], so states must
  // have an entry for every hit.
  for (std::size_t i = 0; i < results->page.hits.size(); ++i) {
    auto& hit = results->page.hits[i];
    view.hits.push_back(SearchHitView{std::move(hit.project_id), std::move(hit.slug), std::move(hit.title),
                                      std::move(hit.description), std::move(hit.icon_url), hit.downloads,
                                      std::move(hit.author), results->states[i]});
  }
  return view;
}

std::expected<ProjectVersionsView, CommandError> mods_project(App& app, const std::string& mode_id,
                                                              const std::string& project,
                                                              const rt::CancelToken& cancel) {
  auto mode = find_mode_for_mods(*app.state.launcher, mode_id);
  if (!mode) return std::unexpected(mode.error());
  // Asks only for the project's versions for this Minecraft version and Fabric. No local data of
  // the mode is read, so the mode serves only to supply its Minecraft version.
  auto versions = mods::project_versions(mods::modrinth_read_client(*app.state.launcher, cancel), project,
                                         mode->minecraft, mods::kFabricLoader);
  if (!versions) return refuse_core(versions.error());
  ProjectVersionsView view{project, {}};
  for (auto& v : *versions) {
    view.versions.push_back(
        VersionView{std::move(v.id), std::move(v.version_number), std::move(v.version_type), std::move(v.date_published)});
  }
  return view;
}

std::expected<std::map<std::string, std::string>, CommandError> mods_updates(App& app,
                                                                             const std::string& mode_id,
                                                                             const rt::CancelToken& cancel) {
  auto mode = find_mode_for_mods(*app.state.launcher, mode_id);
  if (!mode) return std::unexpected(mode.error());
  auto& launcher = *app.state.launcher;
  auto updates = mods::player_mod_updates(launcher, mods::modrinth_read_client(launcher, cancel), mode_id,
                                          mode->minecraft);
  if (!updates) return refuse_core(updates.error());
  // The map is moved out of the core result as the answer.
  return std::move(*updates);
}

}  // namespace tess::shell
