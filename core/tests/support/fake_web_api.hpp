#pragma once
// The network's web API (news, event feed, player counts) and Discord's invite endpoint on the loopback
// fake, in the shapes those services answer. Each document starts as a small sample that covers what the
// launcher keeps and what it drops; a test replaces one with its own reply. The launcher's endpoints for
// the fake name the invite that the fake serves.

#include <string>
#include <string_view>

#include "endpoints/endpoints.hpp"
#include "support/fake_http.hpp"

namespace tess::test {

class FakeWebApi {
 public:
  explicit FakeWebApi(FakeHttpServer& server);

  // Every service on the fake, with the fake's invite.
  endpoints::Endpoints endpoints() const;

  static constexpr std::string_view kNewsPath = "/news";
  static constexpr std::string_view kFeedPath = "/feed";
  static constexpr std::string_view kPlayersPath = "/players";
  // The invite of Discord's real reply that the fake serves.
  static constexpr std::string_view kInvite = "qbRE8WR";
  static std::string invite_path();

  void serve_news(Reply reply);
  void serve_feed(Reply reply);
  void serve_players(Reply reply);
  void serve_invite(Reply reply);

  // The samples served at first.
  static std::string sample_news();
  static std::string sample_feed();
  static std::string sample_players();
  static std::string real_invite();

 private:
  FakeHttpServer& server_;
};

}  // namespace tess::test
