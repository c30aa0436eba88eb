// The network account link: the handshake, what it caches, the no-member marker and the back-off.

#include "accounts/link.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <thread>

#include "signin/signin_rig.hpp"

namespace tess::accounts {
namespace {

using namespace std::chrono_literals;
using testing::SignInRig;
using test::FakeMicrosoft;
using test::Reply;
using Service = FakeMicrosoft::Service;

// A Microsoft account signed in against the fake, its game token stored.
Account signed_in(SignInRig& rig) {
  // The callback that would show the device code does nothing. Sign-in stores the game token in
  // the rig's shared accounts, where the handshake later looks for it.
  auto account = sign_in_with_device_code(*rig.launcher, rig.shared_accounts(), [](const DeviceCodeView&) {},
                                          rt::CancelToken(), rig.clock);
  EXPECT_TRUE(account) << core_error_display(account.error());
  return *account;
}

Result<AccountLink> fetch(SignInRig& rig, const Account& account) {
  return fetch_tessaly_account(*rig.launcher, account, rig.clock);
}

std::string account_text(const CoreError& e) {
  const auto* account = e.get_if<error::Account>();
  return account ? account->text : "not an Account error: " + core_error_debug(e);
}

// A success renders as "a link", so it never equals a back-off text.
std::string unreachable_text(const Result<AccountLink>& r) {
  if (r) return "a link";
  const auto* u = r.error().get_if<error::Unreachable>();
  return u ? u->text : core_error_debug(r.error());
}

Reply with_status(Reply reply, int status) {
  reply.status = status;
  return reply;
}

TEST(AccountLink, OfflineAccountAnswersWithoutARequest) {
  SignInRig rig;
  auto link = fetch(rig, Account{AccountKind::Offline, "Steve", *json::Uuid::parse("5627dd98-e6be-3c21-b8a8-e92344183641")});
  ASSERT_TRUE(link);
  EXPECT_EQ(json::write_compact(*link), R"({"state":"offline"})");
  // An offline account is answered without a single request reaching the fake.
  EXPECT_EQ(rig.fake.server().total_count(), 0u);
}

TEST(AccountLink, HandshakeOpensASessionThatLaterCallsReuse) {
  SignInRig rig;
  const auto account = signed_in(rig);
  auto link = fetch(rig, account);
  ASSERT_TRUE(link) << core_error_display(link.error());
  // Profile fields pass through as given, including negative credits and a null clan.
  EXPECT_EQ(json::write_compact(*link),
            R"({"state":"member","profile":{"uuid":"cced95f3-0a84-4377-b8c1-8e60cf1b3fea","name":"Color_yr",)"
            R"("quelt":1250,"credits":-3,"rank":{"id":4,"name":"Héros","colorHtml":"#ffaa00",)"
            R"("expiresAt":"2027-01-01T00:00:00Z"},"boost":{"active":true,"until":null},)"
            R"("leveling":{"level":12,"experience":340,"requiredExperience":500},"clan":null}})");

  const auto join = rig.fake.requests(Service::Join).at(0);
  EXPECT_EQ(join.header("Content-Type"), "application/json");
  // The join carries the stored game token and the challenge's serverId, with selectedProfile as
  // the uuid without hyphens. The session then posts that serverId with the name, and /me uses the
  // session's bearer token.
  EXPECT_EQ(join.body, R"({"accessToken":")" + rig.fake.game_tokens().back() +
                           R"(","selectedProfile":"cced95f30a844377b8c18e60cf1b3fea","serverId":"challenge-5c1e"})");
  EXPECT_EQ(rig.fake.requests(Service::Session).at(0).body, R"({"serverId":"challenge-5c1e","username":"Color_yr"})");
  EXPECT_EQ(rig.fake.requests(Service::Me).at(0).header("Authorization"),
            "Bearer " + rig.fake.session_tokens().at(0));

  // The session lives until 60 s before its end: 3540 s.
  rig.clock.advance(3539s);
  // At 3539 s the cached session still serves: no new challenge, only one more profile read.
  ASSERT_TRUE(fetch(rig, account));
  EXPECT_EQ(rig.fake.count(Service::Challenge), 1u);
  EXPECT_EQ(rig.fake.count(Service::Me), 2u);
  // At exactly 3540 s the session counts as expired, so this call runs the whole handshake again.
  rig.clock.advance(1s);
  ASSERT_TRUE(fetch(rig, account));
  EXPECT_EQ(rig.fake.count(Service::Challenge), 2u);
  EXPECT_EQ(rig.fake.count(Service::Me), 3u);
}

TEST(AccountLink, ASessionShorterThanAMinuteServesOnlyTheCallThatOpenedIt) {
  test::MicrosoftWorld world;
  // 30 s is under the 60 s margin, so the session is stale as soon as it opens. Each call opens
  // its own session and reads /me once.
  world.session_expires_in = 30;
  SignInRig rig(world);
  const auto account = signed_in(rig);
  ASSERT_TRUE(fetch(rig, account));
  ASSERT_TRUE(fetch(rig, account));
  EXPECT_EQ(rig.fake.count(Service::Session), 2u);
  EXPECT_EQ(rig.fake.count(Service::Me), 2u);
}

TEST(AccountLink, UnknownPlayerIsRememberedForFiveMinutes) {
  SignInRig rig;
  const auto account = signed_in(rig);
  // A 404 unknown_player from the session step is a successful notMember result, not an error.
  rig.fake.script(Service::Session, {with_status(Reply::json(R"({"error":"unknown_player"})"), 404)});
  auto link = fetch(rig, account);
  ASSERT_TRUE(link) << core_error_display(link.error());
  EXPECT_EQ(json::write_compact(*link), R"({"state":"notMember"})");
  const auto requests = rig.fake.server().total_count();
  // Within 299 s, the cached answer is given with no request at all. At 300 s, the handshake
  // starts over with a new challenge.
  rig.clock.advance(299s);
  ASSERT_TRUE(fetch(rig, account));
  EXPECT_EQ(rig.fake.server().total_count(), requests);
  rig.clock.advance(1s);
  ASSERT_TRUE(fetch(rig, account));
  EXPECT_EQ(rig.fake.count(Service::Challenge), 2u);
}

TEST(AccountLink, FailedHandshakesBackOffDoublingUpToHalfAnHour) {
  SignInRig rig;
  const auto account = signed_in(rig);
  rig.fake.script(Service::Challenge, {Reply::status_only(500)});
  // Each failure doubles the wait from 120 s up to the 1800 s cap. Doubling 960 would give 1920,
  // so the last two rounds both wait 1800 s.
  for (const auto wait : {120s, 240s, 480s, 960s, 1800s, 1800s}) {
    SCOPED_TRACE(wait.count());
    auto failed = fetch(rig, account);
    ASSERT_FALSE(failed);
    const auto* status = failed.error().get_if<error::HttpStatus>();
    ASSERT_NE(status, nullptr) << core_error_debug(failed.error());
    EXPECT_EQ(status->url, rig.launcher->endpoints().network.api_base + "/launcher/auth/challenge");
    const auto challenges = rig.fake.count(Service::Challenge);
    rig.clock.advance(300ms);
    // 300 ms after the failure, the text announces wait − 1 seconds, for example 119 s in the
    // first round.
    EXPECT_EQ(unreachable_text(fetch(rig, account)),
              fmt::format("compte Tessaly : nouvel essai dans {} s", wait.count() - 1));
    // With 400 ms left, the text says 1 s. The unchanged challenge count shows the back-off
    // answers without a request.
    rig.clock.advance(wait - 700ms);
    EXPECT_EQ(unreachable_text(fetch(rig, account)), "compte Tessaly : nouvel essai dans 1 s");
    EXPECT_EQ(rig.fake.count(Service::Challenge), challenges);
    // 300 ms + (wait − 700 ms) + 400 ms = wait, so the next round's call reaches the challenge and
    // fails anew.
    rig.clock.advance(400ms);
  }
}

TEST(AccountLink, HandshakeFailuresSayWhereAndStartABackOff) {
  // A non-empty text expects an Account error and a status expects HttpStatus. Neither expects a
  // Network error whose display does not quote the token.
  struct Case {
    Service service;
    Reply reply;
    std::string text;  // of an Account error; empty: HttpStatus with `status`
    int status = 0;
  };
  // A profile id that differs from the account's, or that cannot be parsed, means the session no
  // longer fits the account. Join error names match only in their exact case, so the lowercase one
  // falls back to the expired text. unknown_server stays a plain 404, unlike unknown_player. A
  // negative expiresIn makes the session reply unreadable.
  const std::vector<Case> cases = {
      {Service::Profile, Reply::status_only(401), "La session Microsoft a expiré, reconnecte-toi."},
      {Service::Profile, Reply::status_only(404), "Aucun profil Minecraft Java sur ce compte Microsoft."},
      {Service::Profile, Reply::status_only(500), "", 500},
      {Service::Profile, Reply::json(R"({"id":"11111111222243338444555555555555","name":"Color_yr"})"),
       "La session Microsoft ne correspond plus à ce compte, reconnecte-le."},
      {Service::Profile, Reply::json(R"({"id":"nope","name":"Color_yr"})"),
       "La session Microsoft ne correspond plus à ce compte, reconnecte-le."},
      {Service::Join, Reply::status_only(403), "La session Microsoft a expiré, reconnecte-toi."},
      {Service::Join, with_status(Reply::json(R"({"error":"UserBannedException"})"), 403),
       "Ce compte est banni du multijoueur par Mojang."},
      {Service::Join, with_status(Reply::json(R"({"error":"InsufficientPrivilegesException"})"), 403),
       "Le multijoueur est désactivé sur ce compte Xbox."},
      {Service::Join, with_status(Reply::json(R"({"error":"userbannedexception"})"), 403),
       "La session Microsoft a expiré, reconnecte-toi."},
      {Service::Join, Reply::status_only(503), "", 503},
      {Service::Join, Reply::status_only(429), "", 429},
      {Service::Session, with_status(Reply::json(R"({"error":"unknown_server"})"), 404), "", 404},
      {Service::Session, Reply::status_only(404), "", 404},
      {Service::Session, Reply::json(R"({"token":"launcher-session-secret-9","expiresIn":-5})"), "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply.body + " " + std::to_string(c.reply.status));
    SignInRig rig;
    const auto account = signed_in(rig);
    rig.fake.script(c.service, {c.reply});
    auto link = fetch(rig, account);
    ASSERT_FALSE(link);
    if (!c.text.empty()) {
      EXPECT_EQ(account_text(link.error()), c.text);
    } else if (c.status != 0) {
      const auto* status = link.error().get_if<error::HttpStatus>();
      ASSERT_NE(status, nullptr) << core_error_debug(link.error());
      EXPECT_EQ(status->status, c.status);
    } else {
      ASSERT_TRUE(link.error().is<error::Network>()) << core_error_debug(link.error());
      EXPECT_EQ(core_error_display(link.error()).find("secret"), std::string::npos);
    }
    // Every one of these failures holds the next call back for 120 s.
    EXPECT_EQ(unreachable_text(fetch(rig, account)), "compte Tessaly : nouvel essai dans 120 s");
  }
}

TEST(AccountLink, ProfileIdWithHyphensPassesTheCheck) {
  SignInRig rig;
  const auto account = signed_in(rig);
  // The hyphenated form of the account's uuid is accepted as the same profile.
  rig.fake.script(Service::Profile, {Reply::json(R"({"id":"cced95f3-0a84-4377-b8c1-8e60cf1b3fea","name":"Color_yr"})")});
  auto link = fetch(rig, account);
  ASSERT_TRUE(link) << core_error_display(link.error());
  EXPECT_TRUE(std::holds_alternative<LinkMember>(link->value));
}

TEST(AccountLink, ARefusedSessionIsReplacedOnceThenTheRefusalBacksOff) {
  SignInRig rig;
  const auto account = signed_in(rig);
  ASSERT_TRUE(fetch(rig, account));
  rig.fake.revoke_sessions();
  // The cached session is refused, a fresh one is opened and read.
  ASSERT_TRUE(fetch(rig, account));
  // The replacement is invisible to the caller: one extra session, and the call still succeeds.
  EXPECT_EQ(rig.fake.count(Service::Session), 2u);

  // A read refused with invalid_session surfaces as an Account error after one more session, and a
  // 120 s back-off follows.
  rig.fake.script(Service::Me, {with_status(Reply::json(R"({"error":"invalid_session"})"), 401)});
  auto link = fetch(rig, account);
  ASSERT_FALSE(link);
  EXPECT_EQ(account_text(link.error()), "Le serveur Tessaly refuse la session du launcher.");
  EXPECT_EQ(rig.fake.count(Service::Session), 3u);
  EXPECT_EQ(unreachable_text(fetch(rig, account)), "compte Tessaly : nouvel essai dans 120 s");
}

TEST(AccountLink, AServerErrorOfTheProfileReadKeepsTheSession) {
  SignInRig rig;
  const auto account = signed_in(rig);
  rig.fake.script(Service::Me, {Reply::status_only(500), std::nullopt});
  auto link = fetch(rig, account);
  ASSERT_FALSE(link);
  const auto* status = link.error().get_if<error::HttpStatus>();
  ASSERT_NE(status, nullptr) << core_error_debug(link.error());
  EXPECT_EQ(status->url, rig.launcher->endpoints().network.api_base + "/launcher/me");
  // After a 500 from /launcher/me, the retry succeeds at once with the same bearer token and no
  // new session. This failure neither drops the cached session nor starts a back-off.
  ASSERT_TRUE(fetch(rig, account));
  EXPECT_EQ(rig.fake.count(Service::Session), 1u);
  EXPECT_EQ(rig.fake.requests(Service::Me).at(1).header("Authorization"),
            rig.fake.requests(Service::Me).at(0).header("Authorization"));
}

TEST(AccountLink, NoStoredGameTokenFailsTheHandshake) {
  SignInRig rig;
  // The account is built directly instead of signed in, so no game token is stored and the
  // handshake fails before the profile step.
  const Account account{AccountKind::Microsoft, "Color_yr", rig.player()};
  auto link = fetch(rig, account);
  ASSERT_FALSE(link);
  EXPECT_EQ(account_text(link.error()), "Session Microsoft introuvable, reconnecte ce compte.");
  EXPECT_EQ(rig.fake.count(Service::Profile), 0u);
}

TEST(AccountLink, TwoCallsAtOnceShareOneHandshake) {
  SignInRig rig;
  const auto account = signed_in(rig);
  // Slots start as Cancelled errors, so a thread that never wrote fails the assert.
  std::vector<Result<AccountLink>> links(2, fail(error::Cancelled{}));
  {
    // Each thread writes only its own slot. Both jthreads join at the end of the block, before the
    // results are read.
    std::jthread a([&] { links[0] = fetch(rig, account); });
    std::jthread b([&] { links[1] = fetch(rig, account); });
  }
  ASSERT_TRUE(links[0] && links[1]);
  // Both calls share one challenge, but each reads the profile itself.
  EXPECT_EQ(rig.fake.count(Service::Challenge), 1u);
  EXPECT_EQ(rig.fake.count(Service::Me), 2u);
}

}  // namespace
}  // namespace tess::accounts
