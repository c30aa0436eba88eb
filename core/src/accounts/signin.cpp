/*
 * Runs Microsoft's device authorization grant. `request_device_code` posts to the connect URL and
 * builds the view the page shows. `poll_device_code` then pauses one interval before each call to
 * `poll_once`, until a deadline set from expires_in passes. `poll_once` sorts each token-endpoint
 * reply into tokens, keep waiting, slow down, retry with a warning, or end with an error.
 * `complete_microsoft_sign_in` exchanges the tokens and stores the session under the profile UUID,
 * and only then takes the accounts mutex to upsert the account. `sign_in_with_device_code` chains
 * all three and calls `on_code` before polling begins.
 */
#include "accounts/signin.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "accounts/microsoft_app.hpp"
#include "accounts/microsoft_chain.hpp"
#include "accounts/microsoft_http.hpp"
#include "log/log.hpp"
#include "net/request.hpp"

namespace tess::accounts {

namespace {

// Log target of the retry warnings written by `poll_device_code`.
constexpr std::string_view kTarget = "tess_core::accounts::microsoft";
// Lifetimes and intervals beyond a year are taken as a year, so no deadline arithmetic can overflow.
constexpr std::uint64_t kLongestWaitSecs = 365ULL * 24 * 3600;
// Added to the interval on each slow_down reply: an interval of 5 becomes 10, then 15.
constexpr std::uint64_t kSlowDownSecs = 5;

// The page's copy of a view, without device_code and interval_secs, so those two never reach the
// page's JSON.
struct DevicePage {
  std::string user_code;
  std::string verification_uri;
  std::string direct_uri;
  std::uint64_t expires_in_secs = 0;
};

CoreError account_error(std::string text) { return error::Account{std::move(text)}; }

// Caps before the signed cast, so a huge reply value such as UINT64_MAX becomes 31536000 seconds
// instead of wrapping to a negative duration.
std::chrono::seconds capped_secs(std::uint64_t secs) {
  return std::chrono::seconds(static_cast<std::int64_t>(std::min(secs, kLongestWaitSecs)));
}

// What one poll of the token endpoint came to.
struct PollOutcome {
  // Tokens ends the poll with success. Pending and SlowDown keep waiting, and SlowDown also
  // lengthens the interval. Retry keeps waiting after a warning. End stops the attempt with
  // `error`.
  enum class Kind { Tokens, Pending, SlowDown, Retry, End } kind;
  MsaToken tokens;
  std::optional<CoreError> error;  // of Retry and End
};

PollOutcome poll_once(const net::NetContext& ctx, const endpoints::MicrosoftEndpoints& endpoints,
                      const DeviceCodeView& view) {
  auto request = net::Request::post(endpoints.token_url);
  request.form_body({{"client_id", std::string(microsoft_client_id())},
                     {"grant_type", "device_code"},
                     {"device_code", view.device_code}});
  auto reply = net::send(ctx, request);
  // Only a Network error from the transport is retried; any other send failure ends the attempt.
  if (!reply) {
    const bool transport = reply.error().is<error::Network>();
    return {transport ? PollOutcome::Kind::Retry : PollOutcome::Kind::End, {}, std::move(reply.error())};
  }
  // A 2xx whose body does not read as tokens is retried rather than ended, so a later poll can
  // still succeed.
  if (is_success(reply->status)) {
    auto tokens = read_secret_reply<MsaToken>(reply->body);
    if (!tokens) return {PollOutcome::Kind::Retry, {}, std::move(tokens.error())};
    return {PollOutcome::Kind::Tokens, std::move(*tokens), std::nullopt};
  }
  // A 5xx is retried. The error names the URL the reply came from, or the token URL when the reply
  // carries none.
  if (reply->status >= 500 && reply->status <= 599) {
    const std::string& url = reply->final_url.empty() ? endpoints.token_url : reply->final_url;
    return {PollOutcome::Kind::Retry, {}, http_status_error(url, reply->status)};
  }
  // Any other status, 4xx included, is read as an OAuth error body whose `error` code decides the
  // outcome; a body that does not read ends the attempt.
  auto refusal = json::read_bytes<TokenErrorReply>(reply->body);
  if (!refusal) {
    const auto details = secret_decode_description(json::Record<TokenErrorReply>::name);
    return {PollOutcome::Kind::End, {}, account_error(fmt::format("Microsoft token error: {}", details))};
  }
  const std::string& code = refusal->error;
  // The player has not acted yet: polling goes on at the same interval.
  if (code == "authorization_pending") return {PollOutcome::Kind::Pending, {}, std::nullopt};
  if (code == "slow_down") return {PollOutcome::Kind::SlowDown, {}, std::nullopt};
  if (code == "authorization_declined") {
    return {PollOutcome::Kind::End, {}, account_error("Connexion refusée sur la page Microsoft.")};
  }
  if (code == "expired_token") {
    return {PollOutcome::Kind::End, {}, account_error("Le code a expiré, recommence la connexion.")};
  }
  // An unknown code ends the attempt and puts the raw code in the message.
  return {PollOutcome::Kind::End, {}, account_error(fmt::format("Microsoft: {}", code))};
}

}  // namespace

}  // namespace tess::accounts

// Maps DevicePage to the camelCase keys the page reads; each of the four fields is required.
template <>
struct tess::json::Record<tess::accounts::DevicePage> {
  using T = tess::accounts::DevicePage;
  static constexpr std::string_view name = "DeviceCodeView";
  static constexpr auto fields = std::tuple{field("userCode", &T::user_code, Absent::Required),
                                            field("verificationUri", &T::verification_uri, Absent::Required),
                                            field("directUri", &T::direct_uri, Absent::Required),
                                            field("expiresInSecs", &T::expires_in_secs, Absent::Required)};
};

namespace tess::accounts {

// Copies only the four page fields, leaving device_code and interval_secs out of the JSON.
std::string device_code_page_json(const DeviceCodeView& view) {
  return json::write_compact(DevicePage{view.user_code, view.verification_uri, view.direct_uri, view.expires_in_secs});
}

// Returns any send failure as it is, whereas polling retries transport errors. For example, a
// verification URI ending in /link with code ABCD gives a direct_uri ending in /link?otc=ABCD.
Result<DeviceCodeView> request_device_code(const net::NetContext& ctx, const endpoints::MicrosoftEndpoints& endpoints) {
  auto request = net::Request::post(endpoints.connect_url);
  request.form_body({{"client_id", std::string(microsoft_client_id())},
                     {"scope", std::string(kXboxLiveScope)},
                     {"response_type", "device_code"}});
  auto reply = net::send(ctx, request);
  if (!reply) return fail(std::move(reply.error()));
  if (!is_success(reply->status)) {
    return fail(account_error(fmt::format("Microsoft device code request failed ({})", status_line(reply->status))));
  }
  auto resp = read_secret_reply<DeviceCodeReply>(reply->body);
  if (!resp) return fail(std::move(resp.error()));
  // user_code and verification_uri are copied because direct_uri still reads them; only
  // device_code is moved out.
  return DeviceCodeView{
      .user_code = resp->user_code,
      .verification_uri = resp->verification_uri,
      .direct_uri = resp->verification_uri + "?otc=" + resp->user_code,
      .device_code = std::move(resp->device_code),
      .expires_in_secs = resp->expires_in,
      .interval_secs = resp->interval,
  };
}

// The deadline is fixed once on the monotonic clock. Each pass checks it, then pauses, then polls,
// so the first request comes one interval after the start. With expires_in 900 and interval 5,
// about 180 polls run, and fewer after slow_down.
Result<MsaToken> poll_device_code(const net::NetContext& ctx, const endpoints::MicrosoftEndpoints& endpoints,
                                  const DeviceCodeView& view, const rt::CancelToken& cancel, const Clock& clock) {
  const auto deadline = clock.now() + capped_secs(view.expires_in_secs);
  std::uint64_t interval = std::min(view.interval_secs, kLongestWaitSecs);
  for (;;) {
    // Checked before each pause, so an attempt past its deadline ends without sending another
    // request.
    if (clock.now() >= deadline) return fail(account_error("Le code a expiré, recommence la connexion."));
    // Cancellation is seen only here: a cancel that arrives during a request takes effect at the
    // next pause.
    if (!clock.sleep_for(capped_secs(interval), cancel)) return fail(account_error("Connexion annulée."));
    auto outcome = poll_once(ctx, endpoints, view);
    switch (outcome.kind) {
      case PollOutcome::Kind::Tokens: return std::move(outcome.tokens);
      case PollOutcome::Kind::Pending: break;
      // The cap keeps repeated slow_down replies from growing the interval past a year.
      case PollOutcome::Kind::SlowDown: interval = std::min(interval + kSlowDownSecs, kLongestWaitSecs); break;
      // The interval stays the same; the error text goes both into the log line and into its
      // message field.
      case PollOutcome::Kind::Retry: {
        const auto text = core_error_display(*outcome.error);
        log::warn(kTarget, log::formatted("Microsoft login poll failed, retrying: {}", text),
                  {{"message", text}});
        break;
      }
      // Every End return in `poll_once` sets an error, so dereferencing it here holds.
      case PollOutcome::Kind::End: return fail(std::move(*outcome.error));
    }
  }
}

// The session is written to the secrets store before the mutex is taken, so that write never holds
// the lock, and a failed write returns before the account list changes.
Result<Account> complete_microsoft_sign_in(launcher::Launcher& launcher, SharedAccounts accounts,
                                           const MsaToken& token, const Clock& clock) {
  auto signed_in = exchange_microsoft_token(launcher.net(), launcher.endpoints().microsoft, token, clock);
  if (!signed_in) return fail(std::move(signed_in.error()));
  if (auto stored = launcher.secrets()->put(signed_in->profile_uuid, signed_in->tokens); !stored) {
    return fail(std::move(stored.error()));
  }
  // The guard stays held through `accounts_upsert` until the return.
  std::lock_guard guard(accounts.mutex);
  return accounts_upsert(accounts.store, signed_in->profile_uuid, signed_in->profile_name);
}

Result<Account> sign_in_with_device_code(launcher::Launcher& launcher, SharedAccounts accounts,
                                         const std::function<void(const DeviceCodeView&)>& on_code,
                                         const rt::CancelToken& cancel, const Clock& clock) {
  auto view = request_device_code(launcher.net(), launcher.endpoints().microsoft);
  if (!view) return fail(std::move(view.error()));
  // Called after the start request and before the first pause, so the page can show the code while
  // the poll waits.
  on_code(*view);
  auto token = poll_device_code(launcher.net(), launcher.endpoints().microsoft, *view, cancel, clock);
  if (!token) return fail(std::move(token.error()));
  return complete_microsoft_sign_in(launcher, accounts, *token, clock);
}

}  // namespace tess::accounts
