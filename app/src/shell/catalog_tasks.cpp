#include "shell/catalog_tasks.hpp"

#include <fmt/format.h>

#include "json/detail/utf8.hpp"
#include "log/log.hpp"
#include "shell/events.hpp"

namespace tess::shell {

namespace {

constexpr std::string_view kModesTarget = "tess_launcher_lib::modes";
constexpr std::string_view kArtCacheControl = "max-age=31536000, immutable";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path of the request's URI without its leading slashes; the query and fragment take no part.
std::string_view request_path(std::string_view uri) {
  const auto scheme_end = uri.find("://");
  std::string_view rest = scheme_end == std::string_view::npos ? uri : uri.substr(scheme_end + 3);
  const auto path_start = rest.find('/');
  rest = path_start == std::string_view::npos ? std::string_view() : rest.substr(path_start);
  rest = rest.substr(0, rest.find_first_of("?#"));
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  return rest;
}

void serve_mode_art(App& app, const std::string& path, const desktop::SchemeReply& reply) {
  const std::string url = percent_decode_lossy(path);
  auto picture = app.state.launcher->mode_art(url);
  if (!picture) {
    log::info(kModesTarget,
              log::formatted("mode art {} unavailable: {}", url, core_error_display(picture.error())));
    reply.respond(desktop::SchemeResponse{.status = 404, .content_type = {}, .body = {}, .cache_control = {}});
    return;
  }
  reply.respond(desktop::SchemeResponse{.status = 200,
                                        .content_type = std::string(picture->content_type),
                                        .body = std::move(picture->bytes),
                                        .cache_control = std::string(kArtCacheControl)});
}

}  // namespace

std::string percent_decode_lossy(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      bytes += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      bytes += text[i];
    }
  }
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = json::detail::utf8_sequence_length(static_cast<unsigned char>(bytes[i]));
    const std::string_view sequence = std::string_view(bytes).substr(i, length);
    if (sequence.size() == length && json::detail::valid_utf8(sequence)) {
      out += sequence;
      i += length;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

void refresh_modes(App& app) {
  AppState& state = app.state;
  if (!state.catalog_refresh.try_start()) return;
  launcher::Launcher& launcher = *state.launcher;
  const auto changed = launcher.refresh_catalog();
  if (!changed) {
    log::info(kModesTarget,
              log::formatted("modes manifest not refreshed: {}", core_error_display(changed.error())));
  } else if (*changed) {
    log::info(kModesTarget, "modes manifest changed");
    app.desktop.emit(kModesChangedEvent, "null");
  }
  launcher.prefetch_art();
  if (changed) launcher.prune_art();
  state.catalog_refresh.finish();
}

void spawn_modes_refresh_loop(App& app) {
  app.runtime.blocking().post([&app]() {
    do {
      refresh_modes(app);
    } while (app.runtime.shutdown().sleep_for(kCatalogRefreshPeriod));
  });
}

void refresh_modes_if_stale(App& app) {
  if (!app.state.catalog_refresh.stale(kCatalogRefreshPeriod)) return;
  app.runtime.blocking().post([&app]() { refresh_modes(app); });
}

void serve_art_request(App& app, const std::string& uri, desktop::SchemeReply reply) {
  app.runtime.blocking().post([&app, path = std::string(request_path(uri)), reply = std::move(reply)]() {
    serve_mode_art(app, path, reply);
  });
}

}  // namespace tess::shell
