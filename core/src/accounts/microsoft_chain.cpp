#include "accounts/microsoft_chain.hpp"

#include <fmt/format.h>

#include <limits>

#include "accounts/microsoft_app.hpp"
#include "accounts/microsoft_http.hpp"
#include "net/request.hpp"

namespace tess::accounts {

namespace {

CoreError account_error(std::string text) { return error::Account{std::move(text)}; }

net::Request xbox_post(const std::string& url, const json::Value& body) {
  auto request = net::Request::post(url);
  request.header("x-xbl-contract-version", "1");
  request.json_body(json::write_compact(body));
  return request;
}

Result<std::string> xbox_user_token(const net::NetContext& ctx, const std::string& url,
                                    const std::string& msa_access_token) {
  const auto body = json::Value::object({
      {"Properties", json::Value::object({{"AuthMethod", "RPS"},
                                          {"RpsTicket", "t=" + msa_access_token},
                                          {"SiteName", kXboxUserSiteName}})},
      {"RelyingParty", kXboxLiveRelyingParty},
      {"TokenType", "JWT"},
  });
  auto reply = net::send(ctx, xbox_post(url, body));
  if (!reply) return fail(std::move(reply.error()));
  if (!is_success(reply->status)) {
    return fail(account_error(fmt::format("Xbox Live request failed ({})", status_line(reply->status))));
  }
  auto xbl = read_secret_reply<XblResponse>(reply->body);
  if (!xbl) return fail(std::move(xbl.error()));
  return std::move(xbl->token);
}

struct XstsIdentity {
  std::string token;
  std::string user_hash;
};

Result<XstsIdentity> xsts_identity(const net::NetContext& ctx, const std::string& url, const std::string& user_token) {
  const auto body = json::Value::object({
      {"Properties", json::Value::object({{"SandboxId", "RETAIL"}, {"UserTokens", json::Value::array({user_token})}})},
      {"RelyingParty", kGameServicesRelyingParty},
      {"TokenType", "JWT"},
  });
  auto reply = net::send(ctx, xbox_post(url, body));
  if (!reply) return fail(std::move(reply.error()));
  if (!is_success(reply->status)) return fail(account_error(xsts_refusal_text(reply->body)));
  auto xsts = read_secret_reply<XblResponse>(reply->body);
  if (!xsts) return fail(std::move(xsts.error()));
  if (xsts->display_claims.xui.empty()) return fail(account_error("XSTS response without user hash"));
  return XstsIdentity{std::move(xsts->token), std::move(xsts->display_claims.xui.front().uhs)};
}

Result<McLoginResponse> game_login(const net::NetContext& ctx, const std::string& url, const XstsIdentity& xsts) {
  const auto body =
      json::Value::object({{"identityToken", fmt::format("XBL3.0 x={};{}", xsts.user_hash, xsts.token)}});
  auto reply = net::send(ctx, xbox_post(url, body));
  if (!reply) return fail(std::move(reply.error()));
  if (!is_success(reply->status)) {
    return fail(account_error(fmt::format("Minecraft services request failed ({})", status_line(reply->status))));
  }
  return read_secret_reply<McLoginResponse>(reply->body);
}

Result<McProfile> game_profile(const net::NetContext& ctx, const std::string& url, const std::string& game_token) {
  auto request = net::Request::get(url);
  request.bearer(game_token);
  auto reply = net::send(ctx, request);
  if (!reply) return fail(std::move(reply.error()));
  if (reply->status == 404) return fail(account_error("Aucun profil Minecraft Java sur ce compte Microsoft."));
  if (!is_success(reply->status)) {
    return fail(account_error(fmt::format("Minecraft profile request failed ({})", status_line(reply->status))));
  }
  return read_reply<McProfile>(reply->body);
}

// The profile id in the two forms the game services write: 32 digits, or the hyphenated grouping.
Result<json::Uuid> profile_uuid(std::string_view id) {
  if (id.size() != 32 && id.size() != 36) {
    return fail(invalid_data(fmt::format("profile uuid: expected 32 or 36 characters, found {}", id.size())));
  }
  auto uuid = json::Uuid::parse(id);
  if (!uuid) return fail(invalid_data(fmt::format("profile uuid: {}", uuid.error())));
  return *uuid;
}

std::uint64_t saturating_expiry(std::uint64_t now_ms, std::uint64_t expires_in_s) {
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t lifetime_ms = expires_in_s > kMax / 1000 ? kMax : expires_in_s * 1000;
  return lifetime_ms > kMax - now_ms ? kMax : now_ms + lifetime_ms;
}

}  // namespace

std::string xsts_refusal_text(std::string_view body) {
  auto refusal = json::read_bytes<XstsRefusal>(body);
  if (!refusal || !refusal->code) return "Xbox Live a refusé la connexion.";
  switch (*refusal->code) {
    case 2148916227: return "Ce compte a été banni de Xbox Live.";
    case 2148916233:
      return fmt::format("Ce compte Microsoft n'a pas de profil Xbox. Crée-en un sur {} puis réessaie.", kXboxWebSite);
    case 2148916235: return "Xbox Live n'est pas disponible dans le pays de ce compte.";
    case 2148916236:
    case 2148916237: return fmt::format("Ce compte doit d'abord passer la vérification d'âge sur {}.", kXboxWebSite);
    case 2148916238: return "Ce compte est un compte enfant : il doit être ajouté à une famille Microsoft par un adulte.";
    default: return fmt::format("Xbox Live a refusé la connexion (code {}).", *refusal->code);
  }
}

Result<MicrosoftSignIn> exchange_microsoft_token(const net::NetContext& ctx,
                                                 const endpoints::MicrosoftEndpoints& endpoints,
                                                 const MsaToken& token, const Clock& clock) {
  if (!token.refresh_token) return fail(account_error("Microsoft did not return a refresh token"));
  auto user_token = xbox_user_token(ctx, endpoints.xbox_user_url, token.access_token);
  if (!user_token) return fail(std::move(user_token.error()));
  auto xsts = xsts_identity(ctx, endpoints.xsts_url, *user_token);
  if (!xsts) return fail(std::move(xsts.error()));
  auto login = game_login(ctx, endpoints.login_with_xbox_url, *xsts);
  if (!login) return fail(std::move(login.error()));
  auto profile = game_profile(ctx, endpoints.profile_url, login->access_token);
  if (!profile) return fail(std::move(profile.error()));
  auto uuid = profile_uuid(profile->id);
  if (!uuid) return fail(std::move(uuid.error()));
  return MicrosoftSignIn{
      .profile_name = std::move(profile->name),
      .tokens = MicrosoftTokens{.refresh_token = *token.refresh_token,
                                .mc_access_token = std::move(login->access_token),
                                .mc_expires_at_ms = saturating_expiry(clock.unix_ms(), login->expires_in)},
      .profile_uuid = *uuid,
  };
}

}  // namespace tess::accounts
