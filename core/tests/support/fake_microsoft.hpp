#pragma once
// Every service of the Microsoft sign-in and of the network account link on one loopback fake: the device
// code and token endpoints, Xbox Live user authentication, XSTS, the game services' login and profile, the
// session server's join and the network's launcher API (challenge, session, me). Each service checks what
// it is sent against the tokens that the chain before it handed out, and answers the way the real one
// does; any service can be scripted with replies of its own (its errors), served in order with the last
// one repeating, where `std::nullopt` stands for the service's normal answer.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "endpoints/endpoints.hpp"
#include "support/fake_http.hpp"

namespace tess::test {

// What the fake hands out and expects. Every token and code holds "secret" so tests can look for leaks.
struct MicrosoftWorld {
  std::string user_code = "5MTFVRR7";
  std::string device_code = "device-code-secret-7f3a";
  std::string verification_uri = "https://www.microsoft.com/link";
  std::uint64_t expires_in = 900;
  std::uint64_t interval = 5;
  std::string msa_refresh_token = "msa-refresh-secret-44d9";
  std::string xbl_uhs = "3218841136841218711";  // the user authentication's hash, which the chain must not use
  std::string xsts_uhs = "2535405290989548";
  std::uint64_t game_expires_in = 86400;
  std::string profile_id = "cced95f30a844377b8c18e60cf1b3fea";
  std::string profile_name = "Color_yr";
  std::string server_id = "challenge-5c1e";
  std::uint64_t session_expires_in = 3600;
};

class FakeMicrosoft {
 public:
  enum class Service { DeviceCode, DevicePoll, Refresh, XboxUser, Xsts, GameLogin, Profile, Join, Challenge, Session, Me };

  explicit FakeMicrosoft(MicrosoftWorld world = {});
  ~FakeMicrosoft();
  FakeMicrosoft(const FakeMicrosoft&) = delete;
  FakeMicrosoft& operator=(const FakeMicrosoft&) = delete;

  // The launcher's endpoints with every service on this fake.
  endpoints::Endpoints endpoints() const;
  FakeHttpServer& server();
  const MicrosoftWorld& world() const;

  void script(Service service, std::vector<std::optional<Reply>> replies);
  // Requests that reached the service (scripted or not).
  std::size_t count(Service service) const;
  std::vector<RecordedRequest> requests(Service service) const;

  // The game tokens and launcher session tokens handed out so far, oldest first.
  std::vector<std::string> game_tokens() const;
  std::vector<std::string> session_tokens() const;
  // Makes "/launcher/me" refuse every session handed out so far.
  void revoke_sessions();
  // Every token, code and key the fake has handed out or expects.
  std::vector<std::string> secrets() const;

  // Replies of the token endpoint: tokens (with or without a refresh token) and an error code.
  static Reply token_reply(std::string access_token, std::optional<std::string> refresh_token);
  static Reply token_error(std::string code, int status = 400);
  // An XSTS refusal with its code (none: an error body without "XErr").
  static Reply xsts_refusal(std::optional<std::uint64_t> code, int status = 401);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The body of a form request as name and value pairs, decoded.
std::vector<std::pair<std::string, std::string>> form_fields(std::string_view body);
std::optional<std::string> form_field(std::string_view body, std::string_view name);

}  // namespace tess::test
