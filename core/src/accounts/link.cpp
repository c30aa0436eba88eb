#include "accounts/link.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "accounts/link_cache.hpp"
#include "accounts/microsoft_http.hpp"
#include "accounts/renewal.hpp"
#include "net/request.hpp"

namespace tess::accounts {

namespace {

// A session lives until 60 s before the API says it ends; lifetimes past a year count as a year.
constexpr std::uint64_t kSessionMarginSecs = 60;
constexpr std::uint64_t kLongestSessionSecs = 365ULL * 24 * 3600;
constexpr auto kNotMemberFor = std::chrono::seconds(300);

const char* const kSessionExpired = "La session Microsoft a expiré, reconnecte-toi.";

CoreError account_error(std::string text) { return error::Account{std::move(text)}; }

Result<net::Response> send_limited(const net::NetContext& ctx, net::Request request) {
  request.time_limit(kLinkRequestLimit);
  return net::send(ctx, request);
}

struct LinkUrls {
  std::string challenge;
  std::string session;
  std::string me;
  const std::string& join;
  const std::string& profile;

  explicit LinkUrls(const endpoints::NetworkApiEndpoints& e)
      : challenge(e.api_base + "/launcher/auth/challenge"),
        session(e.api_base + "/launcher/auth/session"),
        me(e.api_base + "/launcher/me"),
        join(e.session_join_url),
        profile(e.profile_url) {}
};

Result<std::string> challenge(const net::NetContext& ctx, const LinkUrls& urls) {
  auto reply = send_limited(ctx, net::Request::post(urls.challenge));
  if (!reply) return fail(std::move(reply.error()));
  if (!is_success(reply->status)) return fail(http_status_error(urls.challenge, reply->status));
  auto record = read_reply<Challenge>(reply->body);
  if (!record) return fail(std::move(record.error()));
  return std::move(record->server_id);
}

// The game profile's name, after checking that the game token still belongs to this account.
Result<std::string> checked_profile_name(const net::NetContext& ctx, const LinkUrls& urls,
                                         const std::string& game_token, const json::Uuid& account) {
  auto request = net::Request::get(urls.profile);
  request.bearer(game_token);
  auto reply = send_limited(ctx, std::move(request));
  if (!reply) return fail(std::move(reply.error()));
  if (reply->status == 401) return fail(account_error(kSessionExpired));
  if (reply->status == 404) return fail(account_error("Aucun profil Minecraft Java sur ce compte Microsoft."));
  if (!is_success(reply->status)) return fail(http_status_error(urls.profile, reply->status));
  auto profile = read_reply<Profile>(reply->body);
  if (!profile) return fail(std::move(profile.error()));
  auto id = json::Uuid::parse(profile->id);
  if (!id || *id != account) {
    return fail(account_error("La session Microsoft ne correspond plus à ce compte, reconnecte-le."));
  }
  return std::move(profile->name);
}

std::string undashed(const json::Uuid& uuid) {
  std::string text = uuid.to_string();
  std::erase(text, '-');
  return text;
}

Status join_server(const net::NetContext& ctx, const LinkUrls& urls, const std::string& game_token,
                   const json::Uuid& account, const std::string& server_id) {
  auto request = net::Request::post(urls.join);
  request.json_body(json::write_compact(json::Value::object(
      {{"accessToken", game_token}, {"selectedProfile", undashed(account)}, {"serverId", server_id}})));
  auto reply = send_limited(ctx, std::move(request));
  if (!reply) return fail(std::move(reply.error()));
  if (is_success(reply->status)) return {};
  if (reply->status == 429 || (reply->status >= 500 && reply->status <= 599)) {
    return fail(http_status_error(urls.join, reply->status));
  }
  auto refusal = json::read_bytes<MojangError>(reply->body);
  const std::string code = refusal && refusal->error ? *refusal->error : std::string();
  if (code == "UserBannedException") return fail(account_error("Ce compte est banni du multijoueur par Mojang."));
  if (code == "InsufficientPrivilegesException") {
    return fail(account_error("Le multijoueur est désactivé sur ce compte Xbox."));
  }
  return fail(account_error(kSessionExpired));
}

// Steps of the handshake, the entry locked throughout. Opens a session and caches it (its token is the
// answer), or caches the no-member marker (no answer).
Result<std::optional<std::string>> open_launcher_session(launcher::Launcher& launcher, const Account& account,
                                                         AccountLinkEntry& entry, const Clock& clock) {
  const LinkUrls urls(launcher.endpoints().network);
  const auto& ctx = launcher.net();
  auto server_id = challenge(ctx, urls);
  if (!server_id) return fail(std::move(server_id.error()));
  auto game_token = refresh_microsoft_session(launcher, account.uuid, clock);
  if (!game_token) return fail(std::move(game_token.error()));
  auto name = checked_profile_name(ctx, urls, *game_token, account.uuid);
  if (!name) return fail(std::move(name.error()));
  if (auto joined = join_server(ctx, urls, *game_token, account.uuid, *server_id); !joined) {
    return fail(std::move(joined.error()));
  }

  auto request = net::Request::post(urls.session);
  request.json_body(json::write_compact(json::Value::object({{"serverId", *server_id}, {"username", *name}})));
  auto reply = send_limited(ctx, std::move(request));
  if (!reply) return fail(std::move(reply.error()));
  if (!is_success(reply->status)) {
    auto refusal = json::read_bytes<ApiError>(reply->body);
    if (reply->status == 404 && refusal && refusal->error == "unknown_player") {
      entry.cached = CachedNotMember{clock.now() + kNotMemberFor};
      entry.failures = 0;
      entry.backoff_until.reset();
      return std::optional<std::string>{};
    }
    return fail(http_status_error(urls.session, reply->status));
  }
  auto opened = read_secret_reply<Opened>(reply->body);
  if (!opened) return fail(std::move(opened.error()));
  const std::uint64_t lifetime = std::min(opened->expires_in, kLongestSessionSecs);
  const auto keep = std::chrono::seconds(lifetime < kSessionMarginSecs ? 0 : lifetime - kSessionMarginSecs);
  entry.cached = CachedSession{opened->token, clock.now() + keep};
  return std::optional<std::string>{std::move(opened->token)};
}

// The profile read; none when the session was refused (401).
Result<std::optional<TessalyProfile>> fetch_me(const net::NetContext& ctx, const std::string& url,
                                               const std::string& session_token) {
  auto request = net::Request::get(url);
  request.bearer(session_token);
  auto reply = send_limited(ctx, std::move(request));
  if (!reply) return fail(std::move(reply.error()));
  if (reply->status == 401) return std::optional<TessalyProfile>{};
  if (!is_success(reply->status)) return fail(http_status_error(url, reply->status));
  auto me = read_reply<MeResponse>(reply->body);
  if (!me) return fail(std::move(me.error()));
  return std::optional<TessalyProfile>{std::move(me->player)};
}

}  // namespace

Result<AccountLink> fetch_tessaly_account(launcher::Launcher& launcher, const Account& account, const Clock& clock) {
  if (account.kind == AccountKind::Offline) return AccountLink{LinkOffline{}};
  const auto entry = launcher.account_links().entry(account.uuid);
  const std::string me_url = launcher.endpoints().network.api_base + "/launcher/me";
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::string token;
    {
      std::lock_guard guard(entry->mutex);
      auto cached = cached_account_link(*entry, clock.now());
      if (!cached) return fail(std::move(cached.error()));
      if (cached->kind == CachedAnswer::Kind::NotMember) return AccountLink{LinkNotMember{}};
      if (cached->kind == CachedAnswer::Kind::Session) {
        token = std::move(cached->token);
      } else {
        auto opened = open_launcher_session(launcher, account, *entry, clock);
        if (!opened) {
          record_link_failure(*entry, clock.now());
          return fail(std::move(opened.error()));
        }
        if (!*opened) return AccountLink{LinkNotMember{}};
        token = std::move(**opened);
      }
    }
    auto me = fetch_me(launcher.net(), me_url, token);
    if (!me) return fail(std::move(me.error()));
    std::lock_guard guard(entry->mutex);
    if (*me) {
      entry->failures = 0;
      entry->backoff_until.reset();
      return AccountLink{LinkMember{std::move(**me)}};
    }
    entry->cached = CachedNone{};
  }
  std::lock_guard guard(entry->mutex);
  record_link_failure(*entry, clock.now());
  return fail(account_error("Le serveur Tessaly refuse la session du launcher."));
}

}  // namespace tess::accounts
