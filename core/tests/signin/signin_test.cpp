// The device-code sign-in against the loopback fake of every service in the chain.

#include "accounts/signin.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "accounts/microsoft_app.hpp"
#include "log/log.hpp"
#include "signin/signin_rig.hpp"
#include "support/log_capture.hpp"

namespace tess::accounts {
namespace {

using namespace std::chrono_literals;
using testing::ManualClock;
using testing::SignInRig;
using test::FakeMicrosoft;
using test::Reply;
using Service = FakeMicrosoft::Service;

// Reads a file's whole content as bytes, so the search below also covers the sealed binary of
// secrets.bin.
std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Returns the Account text, or a marker carrying the debug form of any other error.
std::string account_text(const CoreError& e) {
  const auto* account = e.get_if<error::Account>();
  return account ? account->text : "not an Account error: " + core_error_debug(e);
}

// The answer that tells the poller to keep waiting. In scripts, a std::nullopt entry leaves the
// fake's own reply, which grants the tokens, as the poll cases below show.
const Reply kPending = FakeMicrosoft::token_error("authorization_pending");

TEST(DeviceCodeSignIn, FullSignInStoresTheAccountActiveAndTokensOnlyInSecretsWithoutLeakingThem) {
  SignInRig rig;
  // One retried failure along the way, so the log has something to say.
  rig.fake.script(Service::DevicePoll, {kPending, Reply::status_only(503, "busy"), std::nullopt});
  test::LogCapture capture;

  // Records the view handed to the callback, to check what the user was shown.
  std::optional<DeviceCodeView> shown;
  auto account = sign_in_with_device_code(
      *rig.launcher, rig.shared_accounts(), [&](const DeviceCodeView& view) { shown = view; }, rt::CancelToken(),
      rig.clock);
  ASSERT_TRUE(account) << core_error_display(account.error());

  EXPECT_EQ(account->kind, AccountKind::Microsoft);
  EXPECT_EQ(account->username, "Color_yr");
  EXPECT_EQ(account->uuid, rig.player());
  EXPECT_EQ(rig.accounts.file.active, rig.player());
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->user_code, "5MTFVRR7");
  EXPECT_EQ(shown->direct_uri, "https://www.microsoft.com/link?otc=5MTFVRR7");

  // Each poll came one interval after the previous cycle.
  EXPECT_EQ(rig.clock.pauses(), (std::vector<std::chrono::seconds>{5s, 5s, 5s}));
  // Three polls, one per scripted answer: pending, the retried 503, then the granting reply.
  EXPECT_EQ(rig.fake.count(Service::DevicePoll), 3u);

  const auto tokens = rig.stored();
  ASSERT_TRUE(tokens);
  EXPECT_EQ(tokens->refresh_token, rig.fake.world().msa_refresh_token);
  EXPECT_EQ(tokens->mc_access_token, rig.fake.game_tokens().back());
  // The stored game token expires 86'400'000 ms after the clock's wall time.
  EXPECT_EQ(tokens->mc_expires_at_ms, rig.clock.unix_ms() + 86'400'000);

  // Nothing secret in any file of the data folder (secrets.bin is sealed) or in any diagnostic.
  const auto secrets = rig.fake.secrets();
  ASSERT_GE(secrets.size(), 7u);  // codes, the refresh token and one token of each service
  // Read after the sign-in ended, so every event it produced is included.
  const auto events = capture.events();
  // The single warning is the retried 503.
  ASSERT_EQ(capture.events(log::Level::Warn, "tess_core::accounts::microsoft").size(), 1u);
  // Walks every entry of the data folder, secrets.bin and accounts.json included, and fails for
  // any raw secret found in its bytes.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(rig.dir.path())) {
    const std::string content = slurp(entry.path());
    for (const auto& secret : secrets) EXPECT_EQ(content.find(secret), std::string::npos) << entry.path();
  }
  for (const auto& event : events) {
    // Each event is rendered in full before the search.
    const std::string line = log::render(event);
    for (const auto& secret : secrets) EXPECT_EQ(line.find(secret), std::string::npos) << line;
  }
}

TEST(DeviceCodeSignIn, RequestsCarryTheFormsAndBodiesOfTheProtocol) {
  SignInRig rig;
  auto account = sign_in_with_device_code(*rig.launcher, rig.shared_accounts(), [](const DeviceCodeView&) {},
                                          rt::CancelToken(), rig.clock);
  ASSERT_TRUE(account) << core_error_display(account.error());

  // The device-code start is sent form-encoded with client id, scope and response type, in this
  // order.
  const auto start = rig.fake.requests(Service::DeviceCode).at(0);
  EXPECT_EQ(start.header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(test::form_fields(start.body),
            (std::vector<std::pair<std::string, std::string>>{{"client_id", std::string(microsoft_client_id())},
                                                             {"scope", "service::user.auth.xboxlive.com::MBI_SSL"},
                                                             {"response_type", "device_code"}}));
  const auto poll = rig.fake.requests(Service::DevicePoll).at(0);
  EXPECT_EQ(test::form_fields(poll.body),
            (std::vector<std::pair<std::string, std::string>>{{"client_id", std::string(microsoft_client_id())},
                                                             {"grant_type", "device_code"},
                                                             {"device_code", rig.fake.world().device_code}}));
  // The Xbox user step sends the Microsoft access token as the RPS ticket, behind a t= prefix.
  const auto user = rig.fake.requests(Service::XboxUser).at(0);
  EXPECT_EQ(user.header("x-xbl-contract-version"), "1");
  EXPECT_EQ(user.body,
            R"({"Properties":{"AuthMethod":"RPS","RpsTicket":"t=msa-access-secret-1","SiteName":"user.auth.xboxlive.com"},)"
            R"("RelyingParty":"http://auth.xboxlive.com","TokenType":"JWT"})");
  // XSTS authorization passes on the Xbox user token in UserTokens.
  EXPECT_EQ(rig.fake.requests(Service::Xsts).at(0).body,
            R"({"Properties":{"SandboxId":"RETAIL","UserTokens":["xbl-user-secret-1"]},)"
            R"("RelyingParty":"rp://api.minecraftservices.com/","TokenType":"JWT"})");
  // The user hash comes from the XSTS reply, not from the user authentication's.
  EXPECT_EQ(rig.fake.requests(Service::GameLogin).at(0).body,
            R"({"identityToken":"XBL3.0 x=2535405290989548;xsts-secret-1"})");
  // The profile lookup carries the game token as a bearer token.
  EXPECT_EQ(rig.fake.requests(Service::Profile).at(0).header("Authorization"), "Bearer mc-access-secret-1");
}

// One poll outcome: what the token endpoint answers, then how the attempt ends.
struct PollCase {
  // Label shown by SCOPED_TRACE.
  const char* name;
  // The token endpoint's answers in order, where std::nullopt grants the tokens.
  std::vector<std::optional<Reply>> replies;
  std::string error;  // empty: tokens arrive
  // Every pause the clock was asked for, in order; a pause comes before each poll.
  std::vector<std::chrono::seconds> pauses;
  // Warnings expected from the Microsoft log target, one per retried poll.
  std::size_t warnings = 0;
};

TEST(DeviceCodePoll, EachOutcomeOfTheTokenEndpoint) {
  // slow_down traced: the interval starts at 5 s, the first slow_down raises it to 10 s and the
  // second to 15 s, and the later pending and granting polls keep 15 s. Answers the user must act
  // on end the attempt at once. A 503, or a 2xx reply without access_token, is retried with a
  // warning.
  const std::vector<PollCase> cases = {
      {"pending then tokens", {kPending, kPending, std::nullopt}, "", {5s, 5s, 5s}},
      {"two slow_down answers add ten seconds", {FakeMicrosoft::token_error("slow_down"),
        FakeMicrosoft::token_error("slow_down"), kPending, std::nullopt}, "", {5s, 10s, 15s, 15s}},
      {"declined", {FakeMicrosoft::token_error("authorization_declined")},
       "Connexion refusée sur la page Microsoft.", {5s}},
      {"expired code", {kPending, FakeMicrosoft::token_error("expired_token")},
       "Le code a expiré, recommence la connexion.", {5s, 5s}},
      {"unknown code", {FakeMicrosoft::token_error("bad_verification_code")}, "Microsoft: bad_verification_code", {5s}},
      {"400 without JSON", {Reply::status_only(400, "<html>nope</html>")},
       "Microsoft token error: error decoding response body: struct Err does not read", {5s}},
      {"503 is retried", {Reply::status_only(503), std::nullopt}, "", {5s, 5s}, 1},
      {"2xx without access_token is retried", {Reply::json(R"({"refresh_token":"r"})"), std::nullopt}, "",
       {5s, 5s}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SignInRig rig;
    rig.fake.script(Service::DevicePoll, c.replies);
    // Capture starts before the first request, so every warning of the attempt is counted.
    test::LogCapture capture;
    auto view = request_device_code(rig.launcher->net(), rig.launcher->endpoints().microsoft);
    ASSERT_TRUE(view);
    auto token = poll_device_code(rig.launcher->net(), rig.launcher->endpoints().microsoft, *view, rt::CancelToken(),
                                  rig.clock);
    if (c.error.empty()) {
      ASSERT_TRUE(token) << core_error_display(token.error());
      EXPECT_EQ(token->refresh_token, rig.fake.world().msa_refresh_token);
    } else {
      ASSERT_FALSE(token);
      EXPECT_EQ(account_text(token.error()), c.error);
    }
    EXPECT_EQ(rig.clock.pauses(), c.pauses);
    const auto warnings = capture.events(log::Level::Warn, "tess_core::accounts::microsoft");
    ASSERT_EQ(warnings.size(), c.warnings);
    // Each warning's text is the fixed prefix followed by its structured message field, so the
    // cause appears in both.
    for (const auto& w : warnings) {
      EXPECT_TRUE(w.message.starts_with("Microsoft login poll failed, retrying: ")) << w.message;
      ASSERT_NE(w.field("message"), nullptr);
      EXPECT_EQ("Microsoft login poll failed, retrying: " + *w.field("message"), w.message);
    }
  }
}

TEST(DeviceCodePoll, DeadlineEndsAnAttemptNeverApprovedAfterThePollThatCrossedIt) {
  test::MicrosoftWorld world;
  // A 12 s lifetime with the 5 s interval puts the deadline between the second and the third poll.
  world.expires_in = 12;
  SignInRig rig(world);
  rig.fake.script(Service::DevicePoll, {kPending});
  auto view = request_device_code(rig.launcher->net(), rig.launcher->endpoints().microsoft);
  ASSERT_TRUE(view);
  auto token =
      poll_device_code(rig.launcher->net(), rig.launcher->endpoints().microsoft, *view, rt::CancelToken(), rig.clock);
  ASSERT_FALSE(token);
  EXPECT_EQ(account_text(token.error()), "Le code a expiré, recommence la connexion.");
  // Polls at 5 s, 10 s and 15 s: the last pause ran past the 12 s deadline and its poll was still sent.
  EXPECT_EQ(rig.fake.count(Service::DevicePoll), 3u);
}

TEST(DeviceCodePoll, IntervalZeroPollsWithoutPause) {
  test::MicrosoftWorld world;
  world.interval = 0;
  SignInRig rig(world);
  rig.fake.script(Service::DevicePoll, {kPending, kPending, std::nullopt});
  auto view = request_device_code(rig.launcher->net(), rig.launcher->endpoints().microsoft);
  ASSERT_TRUE(view);
  auto token =
      poll_device_code(rig.launcher->net(), rig.launcher->endpoints().microsoft, *view, rt::CancelToken(), rig.clock);
  ASSERT_TRUE(token);
  // A zero interval still calls sleep_for once per poll, recorded as 0 s.
  EXPECT_EQ(rig.clock.pauses(), (std::vector<std::chrono::seconds>{0s, 0s, 0s}));
}

TEST(DeviceCodePoll, CancellationDuringAPauseEndsTheAttempt) {
  SignInRig rig;
  rig.fake.script(Service::DevicePoll, {kPending});
  rt::CancelToken cancel;
  int pauses = 0;
  // The hook runs at the start of each pause. Cancelling in the second pause means the first poll
  // was sent and the second never is, since ManualClock checks the token after the hook.
  rig.clock.on_pause([&] {
    if (++pauses == 2) cancel.cancel();
  });
  auto account = sign_in_with_device_code(*rig.launcher, rig.shared_accounts(), [](const DeviceCodeView&) {}, cancel,
                                          rig.clock);
  ASSERT_FALSE(account);
  EXPECT_EQ(account_text(account.error()), "Connexion annulée.");
  EXPECT_EQ(rig.fake.count(Service::DevicePoll), 1u);
  // A cancelled attempt writes no accounts file.
  EXPECT_FALSE(std::filesystem::exists(rig.dir / "accounts.json"));
}

TEST(DeviceCodeStart, StatusOutside2xxNamesItsReasonAndTheViewKeepsTheDeviceCodeFromThePage) {
  // A status outside 2xx is an Account error naming the code and its reason phrase. 599, which has
  // no standard phrase, reads as unknown.
  for (const auto& [status, text] : std::vector<std::pair<int, std::string>>{
           {429, "Microsoft device code request failed (429 Too Many Requests)"},
           {400, "Microsoft device code request failed (400 Bad Request)"},
           {599, "Microsoft device code request failed (599 <unknown status code>)"}}) {
    SignInRig rig;
    rig.fake.script(Service::DeviceCode, {Reply::status_only(status)});
    auto view = request_device_code(rig.launcher->net(), rig.launcher->endpoints().microsoft);
    ASSERT_FALSE(view);
    EXPECT_EQ(account_text(view.error()), text);
  }

  SignInRig rig;
  auto view = request_device_code(rig.launcher->net(), rig.launcher->endpoints().microsoft);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->interval_secs, 5u);
  // The page JSON for the user carries the user code, the URIs and the lifetime, but no device
  // code.
  EXPECT_EQ(device_code_page_json(*view),
            R"({"userCode":"5MTFVRR7","verificationUri":"https://www.microsoft.com/link",)"
            R"("directUri":"https://www.microsoft.com/link?otc=5MTFVRR7","expiresInSecs":900})");

  // A start reply that does not read is a network error that quotes none of it.
  rig.fake.script(Service::DeviceCode, {Reply::json(R"({"user_code":"5MTFVRR7","device_code":"device-code-secret-7f3a"})")});
  // The scripted start reply lacks fields the parser needs. Its error is a Network error, and the
  // device code in the body never appears in its display.
  auto broken = request_device_code(rig.launcher->net(), rig.launcher->endpoints().microsoft);
  ASSERT_FALSE(broken);
  ASSERT_TRUE(broken.error().is<error::Network>());
  EXPECT_EQ(core_error_display(broken.error()).find("secret"), std::string::npos);
}

// A poll that grants tokens without a refresh token ends the sign-in before the Xbox user step and
// before anything is written to secrets.bin.
TEST(DeviceCodeSignIn, TokensWithoutRefreshTokenFailBeforeAnyXboxRequest) {
  SignInRig rig;
  rig.fake.script(Service::DevicePoll, {FakeMicrosoft::token_reply("msa-access-secret-x", std::nullopt)});
  auto account = sign_in_with_device_code(*rig.launcher, rig.shared_accounts(), [](const DeviceCodeView&) {},
                                          rt::CancelToken(), rig.clock);
  ASSERT_FALSE(account);
  EXPECT_EQ(account_text(account.error()), "Microsoft did not return a refresh token");
  EXPECT_EQ(rig.fake.count(Service::XboxUser), 0u);
  EXPECT_FALSE(std::filesystem::exists(rig.dir / "secrets.bin"));
}

TEST(DeviceCodeSignIn, SigningInAgainUpdatesTheListedAccountInPlaceAndReplacesItsTokens) {
  SignInRig rig;
  // The player starts listed under an old name, next to an offline account made active, so the
  // sign-in must rename in place and switch the active account.
  ASSERT_TRUE(accounts_upsert(rig.accounts, rig.player(), "OldName"));
  ASSERT_TRUE(accounts_add_offline(rig.accounts, "Steve"));
  ASSERT_TRUE(accounts_set_active(rig.accounts, rig.accounts.file.accounts[1].uuid));

  // Two rounds: the second must neither add a duplicate entry nor keep the first round's tokens.
  for (int round = 0; round < 2; ++round) {
    auto account = sign_in_with_device_code(*rig.launcher, rig.shared_accounts(), [](const DeviceCodeView&) {},
                                            rt::CancelToken(), rig.clock);
    ASSERT_TRUE(account) << core_error_display(account.error());
  }
  ASSERT_EQ(rig.accounts.file.accounts.size(), 2u);
  EXPECT_EQ(rig.accounts.file.accounts[0].username, "Color_yr");
  EXPECT_EQ(rig.accounts.file.active, rig.player());
  // The file on disk matches the list in memory.
  auto reloaded = load_accounts(rig.dir / "accounts.json");
  ASSERT_TRUE(reloaded);
  EXPECT_EQ(reloaded->file, rig.accounts.file);
  ASSERT_EQ(rig.fake.game_tokens().size(), 2u);
  // The second game token issued replaced the first in secrets.bin.
  EXPECT_EQ(rig.stored()->mc_access_token, rig.fake.game_tokens()[1]);
}

TEST(DeviceCodeSignIn, AFailedTokenStoreLeavesTheAccountsUntouched) {
  SignInRig rig;
  // A directory in place of secrets.bin makes storing the tokens fail with an Io error.
  std::filesystem::create_directories(rig.dir / "secrets.bin");  // unreadable as a file
  auto account = sign_in_with_device_code(*rig.launcher, rig.shared_accounts(), [](const DeviceCodeView&) {},
                                          rt::CancelToken(), rig.clock);
  ASSERT_FALSE(account);
  EXPECT_TRUE(account.error().is<error::Io>()) << core_error_debug(account.error());
  // The failed token store leaves the list empty and accounts.json unwritten.
  EXPECT_TRUE(rig.accounts.file.accounts.empty());
  EXPECT_FALSE(std::filesystem::exists(rig.dir / "accounts.json"));
}

}  // namespace
}  // namespace tess::accounts
