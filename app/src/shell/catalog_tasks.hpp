#pragma once
// Keeps the mode catalog current and serves its art. One refresh runs at a time: it fetches and checks the
// signed catalog, swaps it in, tells the page when the list of modes changed, warms the art cache (and
// prunes it after a good refresh). A loop runs it at start and 900 s after the end of each pass; showing
// the main window runs it when the last pass ended 900 s ago or more. The "tess-art" scheme answers only
// art URLs of the current catalog, from the art cache.

#include <chrono>
#include <string>

#include "desktop/bridge.hpp"
#include "shell/app.hpp"

namespace tess::shell {

inline constexpr std::chrono::seconds kCatalogRefreshPeriod{900};

void refresh_modes(App& app);
// The loop on the blocking pool (it mostly sleeps); it ends with the runtime.
void spawn_modes_refresh_loop(App& app);
// Starts one pass when the last ended 900 s ago or more (or none has); never waits.
void refresh_modes_if_stale(App& app);

// The handler of a "tess-art" request: its path is the percent-encoded art URL.
void serve_art_request(App& app, const std::string& uri, desktop::SchemeReply reply);

// The percent-decoded text, invalid UTF-8 replaced by U+FFFD.
std::string percent_decode_lossy(std::string_view text);

}  // namespace tess::shell
