// The game token renewal: the ten-minute window, the refresh and its errors, one refresh for two callers.

#include "accounts/renewal.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "signin/signin_rig.hpp"

namespace tess::accounts {
namespace {

using testing::SignInRig;
using test::FakeMicrosoft;
using test::Reply;
using Service = FakeMicrosoft::Service;

// Wall-clock milliseconds the first test sets on the rig's clock, with expiry times written as
// offsets from it. It equals ManualClock's starting unix_ms, so a rig that never calls set_unix_ms
// runs at the same instant.
constexpr std::uint64_t kNow = 1'765'000'000'000;

// Pairs the refresh token the fake accepts, so a renewal can succeed, with a game token the fake
// never issued, so a reused token is told apart from a renewed one.
MicrosoftTokens stored_tokens(const SignInRig& rig, std::uint64_t expires_at) {
  return MicrosoftTokens{rig.fake.world().msa_refresh_token, "mc-access-secret-old", expires_at};
}

// Returns the Account text, or a marker carrying the debug form of any other error, so a wrong
// kind of error shows in the EXPECT_EQ message instead of a null dereference.
std::string account_text(const CoreError& e) {
  const auto* account = e.get_if<error::Account>();
  return account ? account->text : "not an Account error: " + core_error_debug(e);
}

// The boundary traced: 600'001 ms left is more than ten minutes, so the token is reused. Exactly
// 600'000 ms left is renewed, an hour left is reused, and an expiry of 0 lies in the past and is
// renewed.
TEST(GameTokenRenewal, StoredTokenIsReusedOnlyWhileMoreThanTenMinutesRemain) {
  for (const auto& [expires_at, renewed] : std::vector<std::pair<std::uint64_t, bool>>{
           {kNow + 600'001, false}, {kNow + 600'000, true}, {kNow + 3'600'000, false}, {0, true}}) {
    SCOPED_TRACE(expires_at);
    SignInRig rig;
    rig.clock.set_unix_ms(kNow);
    ASSERT_TRUE(rig.secrets->put(rig.player(), stored_tokens(rig, expires_at)));
    auto token = refresh_microsoft_session(*rig.launcher, rig.player(), rig.clock);
    ASSERT_TRUE(token) << core_error_display(token.error());
    EXPECT_EQ(rig.fake.count(Service::Refresh), renewed ? 1u : 0u);
    if (renewed) {
      EXPECT_EQ(*token, rig.fake.game_tokens().back());
      // The refresh form is checked field by field and in order. Only the client_id value is left
      // unchecked.
      const auto form = test::form_fields(rig.fake.requests(Service::Refresh).at(0).body);
      ASSERT_EQ(form.size(), 4u);
      EXPECT_EQ(form[0].first, "client_id");
      EXPECT_EQ(form[1], (std::pair<std::string, std::string>{"scope", "service::user.auth.xboxlive.com::MBI_SSL"}));
      EXPECT_EQ(form[2], (std::pair<std::string, std::string>{"grant_type", "refresh_token"}));
      EXPECT_EQ(form[3], (std::pair<std::string, std::string>{"refresh_token", rig.fake.world().msa_refresh_token}));
      // The renewed record keeps the refresh token it was sent, holds the returned game token and
      // expires 86'400'000 ms after kNow.
      EXPECT_EQ(*rig.stored(), (MicrosoftTokens{rig.fake.world().msa_refresh_token, *token, kNow + 86'400'000}));
    } else {
      EXPECT_EQ(*token, "mc-access-secret-old");
      EXPECT_EQ(*rig.stored(), stored_tokens(rig, expires_at));
    }
  }
}

TEST(GameTokenRenewal, AnAccountWithoutStoredTokensSendsNothing) {
  SignInRig rig;
  auto token = refresh_microsoft_session(*rig.launcher, rig.player(), rig.clock);
  ASSERT_FALSE(token);
  EXPECT_EQ(account_text(token.error()), "Session Microsoft introuvable, reconnecte ce compte.");
  // No request of any kind reached the fake: the missing record is found before the network is
  // touched.
  EXPECT_EQ(rig.fake.server().total_count(), 0u);
}

TEST(GameTokenRenewal, FailedRefreshesKeepTheStoredRecordAndSayWhy) {
  struct Case {
    Service service;
    Reply reply;
    std::string account_text;  // empty: an HttpStatus error of the token endpoint with `status`
    int status = 0;
  };
  // invalid_grant at the reply's default status becomes the expired-session text, while the same
  // error at 401 stays an HttpStatus error, so the mapping depends on the status as well as the
  // error code. The XSTS case fails after a refresh that succeeded.
  const std::vector<Case> cases = {
      {Service::Refresh, FakeMicrosoft::token_error("invalid_grant"), "La session Microsoft a expiré, reconnecte-toi."},
      {Service::Refresh, FakeMicrosoft::token_error("invalid_request"), "", 400},
      {Service::Refresh, Reply::status_only(400, "no json"), "", 400},
      {Service::Refresh, FakeMicrosoft::token_error("invalid_grant", 401), "", 401},
      {Service::Refresh, Reply::status_only(503), "", 503},
      {Service::Xsts, FakeMicrosoft::xsts_refusal(2148916227), "Ce compte a été banni de Xbox Live."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply.body);
    SignInRig rig;
    // An expiry of 5 ms is long past at the clock's time, so every case attempts a renewal.
    const auto before = stored_tokens(rig, 5);
    ASSERT_TRUE(rig.secrets->put(rig.player(), before));
    rig.fake.script(c.service, {c.reply});
    auto token = refresh_microsoft_session(*rig.launcher, rig.player(), rig.clock);
    ASSERT_FALSE(token);
    if (c.account_text.empty()) {
      const auto* status = token.error().get_if<error::HttpStatus>();
      ASSERT_NE(status, nullptr) << core_error_debug(token.error());
      EXPECT_EQ(status->status, c.status);
      EXPECT_EQ(status->url, rig.launcher->endpoints().microsoft.token_url);
    } else {
      EXPECT_EQ(account_text(token.error()), c.account_text);
    }
    // Whichever step failed, the stored record is unchanged, even when the refresh itself had
    // succeeded before the XSTS refusal.
    EXPECT_EQ(*rig.stored(), before);
  }
}

TEST(GameTokenRenewal, ARefreshWithoutNewRefreshTokenKeepsTheOldOne) {
  SignInRig rig;
  ASSERT_TRUE(rig.secrets->put(rig.player(), MicrosoftTokens{"msa-refresh-secret-old", "mc-access-secret-old", 0}));
  // An access token that the fake's Xbox service knows: it handed it out to a device-code poll.
  auto view = request_device_code(rig.launcher->net(), rig.launcher->endpoints().microsoft);
  ASSERT_TRUE(view);
  ASSERT_TRUE(
      poll_device_code(rig.launcher->net(), rig.launcher->endpoints().microsoft, *view, rt::CancelToken(), rig.clock));
  rig.fake.script(Service::Refresh, {FakeMicrosoft::token_reply("msa-access-secret-1", std::nullopt)});

  auto token = refresh_microsoft_session(*rig.launcher, rig.player(), rig.clock);
  ASSERT_TRUE(token) << core_error_display(token.error());
  // The request carries the refresh token from the stored record, not the fake's own one.
  EXPECT_EQ(test::form_field(rig.fake.requests(Service::Refresh).at(0).body, "refresh_token"), "msa-refresh-secret-old");
  // With no refresh token in the reply, the old one is kept next to the new game token.
  EXPECT_EQ(*rig.stored(), (MicrosoftTokens{"msa-refresh-secret-old", *token, rig.clock.unix_ms() + 86'400'000}));
}

TEST(GameTokenRenewal, TwoCallersAtOnceSendOneRefresh) {
  SignInRig rig;
  ASSERT_TRUE(rig.secrets->put(rig.player(), stored_tokens(rig, 0)));
  // Each slot starts as a Cancelled failure, so a thread that never assigned its result fails the
  // assertion below.
  std::vector<Result<std::string>> tokens(2, fail(error::Cancelled{}));
  {
    // Both jthreads join when the enclosing block ends, so both results are written before the
    // assertions read them.
    std::jthread a([&] { tokens[0] = refresh_microsoft_session(*rig.launcher, rig.player(), rig.clock); });
    std::jthread b([&] { tokens[1] = refresh_microsoft_session(*rig.launcher, rig.player(), rig.clock); });
  }
  ASSERT_TRUE(tokens[0] && tokens[1]);
  EXPECT_EQ(*tokens[0], *tokens[1]);
  EXPECT_EQ(rig.fake.count(Service::Refresh), 1u);
}

}  // namespace
}  // namespace tess::accounts
