#pragma once
// The commands with which the mods panel reads a mode: the overview of its mods, one page of Modrinth
// search results, the versions of one project and the updates of the player's mods. None of them takes the
// game-operation slot or the mode's instance lock; only the overview writes (the metadata it completes).
// Their Modrinth requests go after those of installs, plays and changes, and end with "cancelled" as soon
// as the call's token is (the page no longer needs the answer, or the launcher quits).

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>

#include "rt/cancel.hpp"
#include "shell/app.hpp"
#include "shell/command_errors.hpp"
#include "shell/result_views.hpp"

namespace tess::shell {

std::expected<ModsOverview, CommandError> mods_overview(App& app, const std::string& mode_id,
                                                        const rt::CancelToken& cancel);
std::expected<SearchPageView, CommandError> mods_search(App& app, const std::string& mode_id, std::string query,
                                                        std::optional<std::string> category, std::string sort,
                                                        std::uint32_t offset, const rt::CancelToken& cancel);
std::expected<ProjectVersionsView, CommandError> mods_project(App& app, const std::string& mode_id,
                                                              const std::string& project,
                                                              const rt::CancelToken& cancel);
// project id -> the newest compatible version id, for the mods pinned to another one.
std::expected<std::map<std::string, std::string>, CommandError> mods_updates(App& app,
                                                                             const std::string& mode_id,
                                                                             const rt::CancelToken& cancel);

}  // namespace tess::shell
