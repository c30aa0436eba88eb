/*
 * Answers each route of the fake sign-in chain by mapping it to a Service and passing the request
 * to Impl::handle. Under one mutex, handle records the request, returns the service's next
 * scripted reply if there is one, and otherwise computes the normal answer. Normal answers check
 * the request against tokens an earlier step issued (device code, then MSA access token, XBL
 * token, XSTS token and game token, plus session tokens for the launcher API). They then issue a
 * fresh numbered token that only the next step accepts. Token lists only grow, so secrets() sees
 * every value ever handed out and revoke_sessions only needs to remember a count.
 */
#include "support/fake_microsoft.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "json/json.hpp"

namespace tess::test {

namespace {

using Service = FakeMicrosoft::Service;

// Decodes form and query escapes: '+' becomes a space and "%XY" becomes the byte with hex value
// XY. A '%' with fewer than two characters after it is copied as is, so "a%4" stays "a%4" while
// "a%41" gives "aA".
std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Gives no value when the body is not JSON, so handlers treat an unparsable body like one that
// lacks the expected fields.
std::optional<json::Value> json_body(const RecordedRequest& request) {
  auto value = json::read_bytes<json::Value>(request.body);
  if (!value) return std::nullopt;
  return std::move(*value);
}

// Yields "" for a missing member or one that is not a string, which then fails every later
// comparison with an issued token.
std::string text_at(const json::Value* v) {
  const std::string* s = v ? v->if_string() : nullptr;
  return s ? *s : std::string();
}

// Takes the token after a case-sensitive "Bearer " prefix, so "Bearer mc-access-secret-1" gives
// "mc-access-secret-1". A missing header or any other scheme gives "".
std::string bearer_of(const RecordedRequest& request) {
  const auto header = request.header("Authorization").value_or("");
  return header.starts_with("Bearer ") ? header.substr(7) : std::string();
}

// An empty value never counts as held, so an absent token cannot match even if an empty string
// were ever in the list.
bool holds(const std::vector<std::string>& list, const std::string& value) {
  return !value.empty() && std::find(list.begin(), list.end(), value) != list.end();
}

Reply json_reply(int status, const json::Value& body) {
  Reply r = Reply::json(json::write_compact(body));
  r.status = status;
  return r;
}

// Turns a 32-character id into the 8-4-4-4-12 grouped form, so "cced95f3…3fea" becomes
// "cced95f3-0a84-4377-b8c1-8e60cf1b3fea". Any other length is returned unchanged.
std::string hyphenated(const std::string& undashed) {
  if (undashed.size() != 32) return undashed;
  return fmt::format("{}-{}-{}-{}-{}", undashed.substr(0, 8), undashed.substr(8, 4), undashed.substr(12, 4),
                     undashed.substr(16, 4), undashed.substr(20));
}

}  // namespace

// Splits on '&' and each pair at its first '=', so "a=1&b&c=x%20y" gives (a,"1"), (b,"") and (c,"x
// y"). A trailing '&' adds nothing, while "a=1&&b=2" adds an empty ("","") pair. An empty body
// gives no fields.
std::vector<std::pair<std::string, std::string>> form_fields(std::string_view body) {
  std::vector<std::pair<std::string, std::string>> fields;
  while (!body.empty()) {
    const auto amp = body.find('&');
    const auto pair = body.substr(0, amp);
    const auto eq = pair.find('=');
    fields.emplace_back(percent_decode(pair.substr(0, eq)),
                        eq == std::string_view::npos ? std::string() : percent_decode(pair.substr(eq + 1)));
    if (amp == std::string_view::npos) break;
    body.remove_prefix(amp + 1);
  }
  return fields;
}

// Returns the first field with that name. A repeated name therefore shows only its first value.
std::optional<std::string> form_field(std::string_view body, std::string_view name) {
  for (auto& [k, v] : form_fields(body)) {
    if (k == name) return v;
  }
  return std::nullopt;
}

// Shared state of every route. All fields after `mutex` are read and written only while it is
// held, because request handlers and the test's own calls touch them.
struct FakeMicrosoft::Impl {
  MicrosoftWorld world;
  FakeHttpServer server;

  mutable std::mutex mutex;
  std::map<Service, std::vector<std::optional<Reply>>> scripts;
  // Counts requests since the last script() call for that service. It picks the scripted reply,
  // while `recorded` keeps the full history.
  std::map<Service, std::size_t> served;  // requests that reached each service
  std::map<Service, std::vector<RecordedRequest>> recorded;
  std::vector<std::string> msa_access_tokens;
  std::vector<std::string> xbl_tokens;
  std::vector<std::string> xsts_tokens;
  std::vector<std::string> game_tokens;
  std::vector<std::string> session_tokens;
  std::size_t revoked_sessions = 0;

  // Issues the next token of a kind, numbered from 1 by list length. The first XBL token is
  // "xbl-user-secret-1", and the "secret" in every token lets leak checks find it.
  std::string issue(std::vector<std::string>& list, std::string_view kind) {
    list.push_back(fmt::format("{}-secret-{}", kind, list.size() + 1));
    return list.back();
  }

  // The scripted reply of the service's next request, if any; records the request.
  std::optional<Reply> scripted(Service service, const RecordedRequest& request) {
    // The counter and the record advance even when no script exists, so every request is counted.
    // A script set later starts from its first reply because script() resets the counter.
    const std::size_t n = served[service]++;
    recorded[service].push_back(request);
    auto it = scripts.find(service);
    if (it == scripts.end() || it->second.empty()) return std::nullopt;
    // Uses the reply at the request's position and repeats the last one afterwards. With two
    // scripted replies, requests 0, 1 and 2 get entries 0, 1 and 1. A std::nullopt entry makes
    // handle fall through to normal().
    return it->second[std::min(n, it->second.size() - 1)];
  }

  Reply handle(Service service, const RecordedRequest& request) {
    // The lock is held across the normal answer as well, so issuing a token and checking it
    // against the lists never interleave between concurrent requests.
    std::lock_guard lock(mutex);
    if (auto reply = scripted(service, request)) return *reply;
    return normal(service, request);
  }

  Reply normal(Service service, const RecordedRequest& request) {
    switch (service) {
      case Service::DeviceCode:
        return json_reply(200, json::Value::object({{"user_code", world.user_code},
                                                    {"device_code", world.device_code},
                                                    {"verification_uri", world.verification_uri},
                                                    {"expires_in", world.expires_in},
                                                    {"interval", world.interval},
                                                    {"message", "To sign in, enter the code."}}));
      case Service::DevicePoll:
        // A missing device_code field is std::nullopt, which is unequal to any string, so it also
        // gets invalid_grant.
        if (form_field(request.body, "device_code") != world.device_code) return token_error("invalid_grant");
        return token_reply(issue(msa_access_tokens, "msa-access"), world.msa_refresh_token);
      case Service::Refresh:
        if (form_field(request.body, "refresh_token") != world.msa_refresh_token) return token_error("invalid_grant");
        return token_reply(issue(msa_access_tokens, "msa-access"), world.msa_refresh_token);
      case Service::XboxUser: {
        auto body = json_body(request);
        const auto* props = body ? body->find("Properties") : nullptr;
        const std::string ticket = text_at(props ? props->find("RpsTicket") : nullptr);
        // Expects an RpsTicket of "t=" followed by an issued MSA access token, for example
        // "t=msa-access-secret-1". Anything else is a bare 400.
        if (!ticket.starts_with("t=") || !holds(msa_access_tokens, ticket.substr(2))) return Reply::status_only(400);
        return xbox_reply(issue(xbl_tokens, "xbl-user"), world.xbl_uhs);
      }
      case Service::Xsts: {
        auto body = json_body(request);
        const auto* props = body ? body->find("Properties") : nullptr;
        const auto* users = props ? props->find("UserTokens") : nullptr;
        const auto* list = users ? users->if_array() : nullptr;
        // Accepts exactly one user token, and it must be an issued XBL token. Zero, two or an
        // unknown token give 401.
        if (!list || list->size() != 1 || !holds(xbl_tokens, text_at(&list->front()))) {
          return Reply::status_only(401);
        }
        return xbox_reply(issue(xsts_tokens, "xsts"), world.xsts_uhs);
      }
      case Service::GameLogin: {
        auto body = json_body(request);
        const std::string identity = text_at(body ? body->find("identityToken") : nullptr);
        // With the default world the identity must start with "XBL3.0 x=2535405290989548;" and
        // continue with an issued XSTS token. It uses the XSTS hash, so a client that sends the
        // user-authentication hash is refused.
        const std::string prefix = fmt::format("XBL3.0 x={};", world.xsts_uhs);
        if (!identity.starts_with(prefix) || !holds(xsts_tokens, identity.substr(prefix.size()))) {
          return Reply::status_only(401);
        }
        return json_reply(200, json::Value::object({{"username", "a0b1c2d3-e4f5"},
                                                    {"roles", json::Value::Array{}},
                                                    {"access_token", issue(game_tokens, "mc-access")},
                                                    {"token_type", "Bearer"},
                                                    {"expires_in", world.game_expires_in}}));
      }
      case Service::Profile:
        // Only game tokens pass. An MSA, XBL or XSTS token sent as the bearer gets 401.
        if (!holds(game_tokens, bearer_of(request))) return Reply::status_only(401);
        return json_reply(200, json::Value::object({{"id", world.profile_id},
                                                    {"name", world.profile_name},
                                                    {"skins", json::Value::Array{}},
                                                    {"capes", json::Value::Array{}}}));
      case Service::Join: {
        auto body = json_body(request);
        // Requires an issued game token, the undashed profile id and the world's server id all
        // together. Any mismatch gives 403, and success is a 204 with no body.
        const bool ok = body && holds(game_tokens, text_at(body->find("accessToken"))) &&
                        text_at(body->find("selectedProfile")) == world.profile_id &&
                        text_at(body->find("serverId")) == world.server_id;
        if (!ok) return json_reply(403, json::Value::object({{"error", "ForbiddenOperationException"}}));
        return Reply::status_only(204);
      }
      case Service::Challenge: return json_reply(200, json::Value::object({{"serverId", world.server_id}}));
      case Service::Session: {
        auto body = json_body(request);
        // Checks only the server id and the profile name in the body. Each success issues a new
        // launcher session token.
        const bool ok = body && text_at(body->find("serverId")) == world.server_id &&
                        text_at(body->find("username")) == world.profile_name;
        if (!ok) return json_reply(403, json::Value::object({{"error", "join_not_found"}}));
        return json_reply(200, json::Value::object({{"token", issue(session_tokens, "launcher-session")},
                                                    {"expiresIn", world.session_expires_in}}));
      }
      case Service::Me: {
        const std::string token = bearer_of(request);
        // Tokens before index revoked_sessions were handed out before the last revoke_sessions()
        // call and are refused. Tokens issued later stay live. The index never passes the list's
        // end because session_tokens only grows.
        const auto live = std::vector<std::string>(
            session_tokens.begin() + static_cast<std::ptrdiff_t>(revoked_sessions), session_tokens.end());
        if (!holds(live, token)) return json_reply(401, json::Value::object({{"error", "invalid_session"}}));
        return Reply::json(fmt::format(
            R"({{"player":{{"uuid":"{}","name":"{}","quelt":1250,"credits":-3,)"
            R"("rank":{{"id":4,"name":"Héros","colorHtml":"#ffaa00","expiresAt":"2027-01-01T00:00:00Z","tier":2}},)"
            R"("boost":{{"active":true,"until":null}},"leveling":{{"level":12,"experience":340,"requiredExperience":500}},)"
            R"("badges":["early"]}}}})",
            hyphenated(world.profile_id), world.profile_name));
      }
    }
    // Reached only for a Service value outside the enum's named cases.
    return Reply::status_only(500);
  }

  static Reply xbox_reply(const std::string& token, const std::string& uhs) {
    return json_reply(200, json::Value::object({{"IssueInstant", "2020-12-07T19:52:09.2345095Z"},
                                                {"NotAfter", "2020-12-08T11:52:09.2345095Z"},
                                                {"Token", token},
                                                {"DisplayClaims", json::Value::object({{"xui", json::Value::array({json::Value::object({{"uhs", uhs}})})}})}}));
  }
};

FakeMicrosoft::FakeMicrosoft(MicrosoftWorld world) : impl_(std::make_unique<Impl>()) {
  impl_->world = std::move(world);
  // The handlers capture `this`. The server lives inside impl_ and FakeMicrosoft cannot be copied,
  // so the pointer stays valid for as long as the server can call them.
  const auto route = [this](std::string path, Service service) {
    impl_->server.serve_with(std::move(path),
                             [this, service](const RecordedRequest& r) { return impl_->handle(service, r); });
  };
  route("/oauth20_connect.srf", Service::DeviceCode);
  // Polling and refreshing share one path and are told apart by grant_type. "refresh_token" means
  // Refresh, and any other value, or none, means DevicePoll.
  impl_->server.serve_with("/oauth20_token.srf", [this](const RecordedRequest& r) {
    const auto grant = form_field(r.body, "grant_type");
    return impl_->handle(grant == "refresh_token" ? Service::Refresh : Service::DevicePoll, r);
  });
  route("/user/authenticate", Service::XboxUser);
  route("/xsts/authorize", Service::Xsts);
  route("/authentication/login_with_xbox", Service::GameLogin);
  route("/minecraft/profile", Service::Profile);
  route("/session/minecraft/join", Service::Join);
  route("/launcher/auth/challenge", Service::Challenge);
  route("/launcher/auth/session", Service::Session);
  route("/launcher/me", Service::Me);
}

FakeMicrosoft::~FakeMicrosoft() = default;

endpoints::Endpoints FakeMicrosoft::endpoints() const {
  return endpoints::build_endpoints(endpoints::Hosts::all_at(impl_->server.base_url()));
}

FakeHttpServer& FakeMicrosoft::server() { return impl_->server; }
const MicrosoftWorld& FakeMicrosoft::world() const { return impl_->world; }

// Replaces any earlier script for the service and restarts it at its first reply. Requests already
// recorded are kept, so count() still includes them.
void FakeMicrosoft::script(Service service, std::vector<std::optional<Reply>> replies) {
  std::lock_guard lock(impl_->mutex);
  impl_->scripts[service] = std::move(replies);
  impl_->served[service] = 0;
}

// Counts recorded requests, which script() never clears, unlike the `served` counter that drives
// scripts.
std::size_t FakeMicrosoft::count(Service service) const { return requests(service).size(); }

std::vector<RecordedRequest> FakeMicrosoft::requests(Service service) const {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->recorded.find(service);
  return it == impl_->recorded.end() ? std::vector<RecordedRequest>{} : it->second;
}

std::vector<std::string> FakeMicrosoft::game_tokens() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->game_tokens;
}

std::vector<std::string> FakeMicrosoft::session_tokens() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->session_tokens;
}

void FakeMicrosoft::revoke_sessions() {
  std::lock_guard lock(impl_->mutex);
  // Stores how many session tokens exist now. The Me case treats exactly those as revoked.
  impl_->revoked_sessions = impl_->session_tokens.size();
}

std::vector<std::string> FakeMicrosoft::secrets() const {
  std::lock_guard lock(impl_->mutex);
  // Also includes revoked session tokens and every token issued so far, so a leak of an old value
  // is still found.
  std::vector<std::string> all{impl_->world.user_code, impl_->world.device_code, impl_->world.msa_refresh_token};
  for (const auto* list : {&impl_->msa_access_tokens, &impl_->xbl_tokens, &impl_->xsts_tokens, &impl_->game_tokens,
                           &impl_->session_tokens}) {
    all.insert(all.end(), list->begin(), list->end());
  }
  return all;
}

Reply FakeMicrosoft::token_reply(std::string access_token, std::optional<std::string> refresh_token) {
  json::Value body = json::Value::object({{"token_type", "bearer"},
                                          {"expires_in", 3600},
                                          {"scope", "service::user.auth.xboxlive.com::MBI_SSL"},
                                          {"access_token", std::move(access_token)},
                                          {"user_id", "7d2a1c"}});
  // The refresh_token member is left out entirely when none is given, rather than being sent as
  // null.
  if (refresh_token) body["refresh_token"] = *refresh_token;
  return json_reply(200, body);
}

Reply FakeMicrosoft::token_error(std::string code, int status) {
  return json_reply(status, json::Value::object({{"error", std::move(code)},
                                                 {"error_description", "AADSTS70016: see the error code."},
                                                 {"error_codes", json::Value::array({70016})}}));
}

Reply FakeMicrosoft::xsts_refusal(std::optional<std::uint64_t> code, int status) {
  json::Value body = json::Value::object({{"Identity", "0"}, {"Redirect", "https://start.ui.xboxlive.com/enforcement"}});
  // "XErr" is added only when a code is given, so callers can test a refusal body that lacks it.
  if (code) body["XErr"] = *code;
  return json_reply(status, body);
}

}  // namespace tess::test
