/*
 * Renews a Microsoft account's game token by reading the stored record, returning its token while
 * still fresh, and otherwise redeeming the refresh token at the token endpoint, running the Xbox
 * Live chain and storing the new session. The renewal lock is held for the whole sequence, network
 * requests included, so a second caller waits and then finds the newly stored token.
 */
#include "accounts/renewal.hpp"

#include <limits>
#include <mutex>

#include "accounts/microsoft_app.hpp"
#include "accounts/microsoft_chain.hpp"
#include "accounts/microsoft_http.hpp"
#include "net/request.hpp"

namespace tess::accounts {

namespace {

bool still_fresh(const MicrosoftTokens& tokens, std::uint64_t now_ms) {
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  // Saturates instead of wrapping: near the uint64 maximum, adding 600000 would wrap to a small
  // horizon and make an expired token look fresh. With now_ms 1000 the horizon is 601000, so a
  // token is fresh only if it expires after that.
  const std::uint64_t horizon = now_ms > kMax - kRenewalMarginMs ? kMax : now_ms + kRenewalMarginMs;
  return horizon < tokens.mc_expires_at_ms;
}

// New Microsoft tokens for the stored refresh token; the old refresh token stays when none comes back.
Result<MsaToken> redeem_refresh_token(const net::NetContext& ctx, const std::string& token_url,
                                      const std::string& refresh_token) {
  auto request = net::Request::post(token_url);
  request.form_body({{"client_id", std::string(microsoft_client_id())},
                     {"scope", std::string(kXboxLiveScope)},
                     {"grant_type", "refresh_token"},
                     {"refresh_token", refresh_token}});
  auto reply = net::send(ctx, request);
  if (!reply) return fail(std::move(reply.error()));
  if (!is_success(reply->status)) {
    // Only a 400 whose body reads as the token error record with "invalid_grant" becomes the
    // reconnect message; every other failure reports the status and the URL finally reached.
    if (reply->status == 400) {
      auto refusal = json::read_bytes<TokenErrorReply>(reply->body);
      if (refusal && refusal->error == "invalid_grant") {
        return fail(error::Account{"La session Microsoft a expiré, reconnecte-toi."});
      }
    }
    return fail(http_status_error(reply->final_url.empty() ? token_url : reply->final_url, reply->status));
  }
  auto tokens = read_secret_reply<MsaToken>(reply->body);
  if (!tokens) return fail(std::move(tokens.error()));
  // The endpoint may leave out a new refresh token; keeping the redeemed one means the stored
  // record always has one to save.
  if (!tokens->refresh_token) tokens->refresh_token = refresh_token;
  return std::move(*tokens);
}

}  // namespace

Result<std::string> refresh_microsoft_session(launcher::Launcher& launcher, const json::Uuid& account,
                                              const Clock& clock) {
  std::lock_guard guard(launcher.renewal_lock());
  auto stored = launcher.secrets()->get(account);
  if (!stored) return fail(std::move(stored.error()));
  if (!*stored) return fail(error::Account{"Session Microsoft introuvable, reconnecte ce compte."});
  // A fresh token returns without any request.
  if (still_fresh(**stored, clock.unix_ms())) return std::move((*stored)->mc_access_token);

  // The refresh uses the token endpoint alone, then the full chain runs with the same clock so the
  // new expiry is measured against the same time source.
  auto msa = redeem_refresh_token(launcher.net(), launcher.endpoints().microsoft.token_url, (*stored)->refresh_token);
  if (!msa) return fail(std::move(msa.error()));
  auto signed_in = exchange_microsoft_token(launcher.net(), launcher.endpoints().microsoft, *msa, clock);
  if (!signed_in) return fail(std::move(signed_in.error()));
  if (auto put = launcher.secrets()->put(account, signed_in->tokens); !put) return fail(std::move(put.error()));
  return std::move(signed_in->tokens.mc_access_token);
}

}  // namespace tess::accounts
