#include "modes/validation.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "log/log.hpp"

namespace tess::modes {
namespace {

constexpr std::string_view log_target = "tess_core::modes";

bool is_id_byte(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

// Every art URL made absolute against the manifest's address; the first one that fails is the error.
std::expected<void, std::string> resolve_art(GameMode& mode, const Url& manifest_url) {
  for (std::string* url : mode_art_urls_mut(mode)) {
    auto resolved = manifest_url.join(*url);
    if (!resolved) return std::unexpected(fmt::format("{}: {}", *url, resolved.error()));
    if (resolved->scheme() != "http" && resolved->scheme() != "https") {
      return std::unexpected(fmt::format("{}: not http(s)", resolved->text()));
    }
    *url = resolved->text();
  }
  return {};
}

bool is_hex_sha1(std::string_view s) {
  return s.size() == 40 && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

// Below the base both as text and once parsed (same origin, path inside the base's path), with no ".."
// anywhere, so that no spelling of the address can lead the download elsewhere.
bool served_under(std::string_view url, std::string_view base) {
  if (!url.starts_with(base) || url.find("..") != std::string_view::npos) return false;
  const auto parsed = Url::parse(url);
  const auto parsed_base = Url::parse(base);
  return parsed && parsed_base && parsed->same_origin(*parsed_base) && !parsed->has_credentials() &&
         parsed->path().starts_with(parsed_base->path());
}

std::expected<void, std::string> check_client_mod(const ClientMod& mod, std::string_view base) {
  if (!served_under(mod.url, base)) {
    return std::unexpected(fmt::format("{}: client mod must be served under {}", mod.url, base));
  }
  if (!is_hex_sha1(mod.sha1)) return std::unexpected(fmt::format("{}: client mod sha1 is not 40 hex digits", mod.url));
  if (!client_mod_file_name(mod)) return std::unexpected(fmt::format("{}: client mod url does not name a .jar", mod.url));
  return {};
}

}  // namespace

bool is_valid_mode_id(std::string_view id) {
  return !id.empty() && id.size() <= 40 && id.front() != '-' && std::all_of(id.begin(), id.end(), is_id_byte);
}

Result<std::vector<GameMode>> parse_modes_manifest(std::string_view bytes, const Url& manifest_url,
                                                   std::string_view client_mod_base) {
  auto raw = read_raw_manifest_json(bytes);
  if (!raw) return fail(json::to_core_error(raw.error()));
  if (raw->schema != 1) {
    return fail(invalid_data(fmt::format("modes manifest schema {} (this launcher reads 1)", raw->schema)));
  }

  std::vector<GameMode> accepted;
  for (const json::Unbound& element : raw->modes) {
    auto mode = game_mode_from(element);
    if (!mode) {
      log::warn(log_target, "mode dropped from the manifest", {{"error", mode.error().to_string()}});
      continue;
    }
    const bool repeated = std::any_of(accepted.begin(), accepted.end(), [&](const GameMode& m) { return m.id == mode->id; });
    if (!is_valid_mode_id(mode->id) || repeated) {
      log::warn(log_target, "mode dropped: invalid or repeated id", {{"id", mode->id}});
      continue;
    }
    if (auto art = resolve_art(*mode, manifest_url); !art) {
      log::warn(log_target, "mode dropped: bad art", {{"id", mode->id}, {"error", art.error()}});
      continue;
    }
    if (mode->client_mod) {
      if (auto check = check_client_mod(*mode->client_mod, client_mod_base); !check) {
        log::warn(log_target, "mode dropped: bad client mod", {{"id", mode->id}, {"error", check.error()}});
        continue;
      }
    }
    accepted.push_back(std::move(*mode));
  }
  if (accepted.empty()) return fail(invalid_data("modes manifest lists no usable mode"));
  return accepted;
}

}  // namespace tess::modes
