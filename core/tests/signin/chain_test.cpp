// The Xbox Live chain: XSTS refusals, each step's failure, the profile id and the expiry arithmetic.

#include "accounts/microsoft_chain.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "signin/signin_rig.hpp"

namespace tess::accounts {
namespace {

using testing::SignInRig;
using test::FakeMicrosoft;
using test::Reply;
using Service = FakeMicrosoft::Service;

// Tokens approved by the fake's token endpoint, as the poll would hand them over.
MsaToken approved(SignInRig& rig) {
  // Requests a device code and polls it to approval. EXPECT is used instead of ASSERT because
  // gtest's ASSERT macros only work in functions returning void.
  auto view = request_device_code(rig.launcher->net(), rig.launcher->endpoints().microsoft);
  EXPECT_TRUE(view);
  auto token =
      poll_device_code(rig.launcher->net(), rig.launcher->endpoints().microsoft, *view, rt::CancelToken(), rig.clock);
  EXPECT_TRUE(token);
  return *token;
}

// Runs the whole chain from a freshly approved token, so each test scripts only the step it
// studies.
Result<MicrosoftSignIn> exchange(SignInRig& rig) {
  const auto token = approved(rig);
  return exchange_microsoft_token(rig.launcher->net(), rig.launcher->endpoints().microsoft, token, rig.clock);
}

// A non-Account error yields a marker carrying its debug text, so a wrong variant fails the
// comparison with a readable message.
std::string account_text(const CoreError& e) {
  const auto* account = e.get_if<error::Account>();
  return account ? account->text : "not an Account error: " + core_error_debug(e);
}

TEST(XboxChain, XstsRefusalsPickTheirTextWhateverTheStatus) {
  // Two codes share the age-check text, and an unrecognized code is quoted in the generic text. A
  // missing or null XErr, or an empty or non-JSON body, falls back to the plain generic text. A
  // known code keeps its text under status 503, while a bare 503 is generic.
  const std::vector<std::pair<Reply, std::string>> cases = {
      {FakeMicrosoft::xsts_refusal(2148916233),
       "Ce compte Microsoft n'a pas de profil Xbox. Crée-en un sur xbox.com puis réessaie."},
      {FakeMicrosoft::xsts_refusal(2148916227), "Ce compte a été banni de Xbox Live."},
      {FakeMicrosoft::xsts_refusal(2148916235), "Xbox Live n'est pas disponible dans le pays de ce compte."},
      {FakeMicrosoft::xsts_refusal(2148916236), "Ce compte doit d'abord passer la vérification d'âge sur xbox.com."},
      {FakeMicrosoft::xsts_refusal(2148916237), "Ce compte doit d'abord passer la vérification d'âge sur xbox.com."},
      {FakeMicrosoft::xsts_refusal(2148916238),
       "Ce compte est un compte enfant : il doit être ajouté à une famille Microsoft par un adulte."},
      {FakeMicrosoft::xsts_refusal(2148916229), "Xbox Live a refusé la connexion (code 2148916229)."},
      {FakeMicrosoft::xsts_refusal(std::nullopt), "Xbox Live a refusé la connexion."},
      {Reply::json(R"({"XErr":null})"), "Xbox Live a refusé la connexion."},
      {Reply::status_only(401), "Xbox Live a refusé la connexion."},
      {Reply::status_only(401, "not json"), "Xbox Live a refusé la connexion."},
      {FakeMicrosoft::xsts_refusal(2148916227, 503), "Ce compte a été banni de Xbox Live."},
      {Reply::status_only(503), "Xbox Live a refusé la connexion."},
  };
  for (auto [reply, text] : cases) {  // scripted bodies without a status of their own answer 401
    SCOPED_TRACE(text + " / " + reply.body);
    // Only a 200 is rewritten, so the refusal scripted with 503 keeps that status.
    if (reply.status == 200) reply.status = 401;
    SignInRig rig;
    rig.fake.script(Service::Xsts, {reply});
    auto result = exchange(rig);
    ASSERT_FALSE(result);
    EXPECT_EQ(account_text(result.error()), text);
    // A refusal ends the chain before the game login is ever contacted.
    EXPECT_EQ(rig.fake.count(Service::GameLogin), 0u);
  }
}

TEST(XboxChain, EachStepsFailureEndsTheExchangeWithItsMessage) {
  // Status failures quote the status with its reason phrase. An XSTS token with an empty xui list
  // has no user hash. A profile 404 gets its own text, while a 403 gets the generic status
  // message.
  const std::vector<std::tuple<Service, Reply, std::string>> cases = {
      {Service::XboxUser, Reply::status_only(401), "Xbox Live request failed (401 Unauthorized)"},
      {Service::Xsts, Reply::json(R"({"Token":"t","DisplayClaims":{"xui":[]}})"), "XSTS response without user hash"},
      {Service::GameLogin, Reply::status_only(500), "Minecraft services request failed (500 Internal Server Error)"},
      {Service::Profile, Reply::status_only(404), "Aucun profil Minecraft Java sur ce compte Microsoft."},
      {Service::Profile, Reply::status_only(403), "Minecraft profile request failed (403 Forbidden)"},
  };
  for (const auto& [service, reply, text] : cases) {
    SCOPED_TRACE(text);
    SignInRig rig;
    rig.fake.script(service, {reply});
    auto result = exchange(rig);
    ASSERT_FALSE(result);
    EXPECT_EQ(account_text(result.error()), text);
  }
}

TEST(XboxChain, UnreadableTokenRepliesAreNetworkErrorsThatQuoteNothing) {
  for (auto service : {Service::XboxUser, Service::Xsts, Service::GameLogin}) {
    SignInRig rig;
    // Token is a number and expires_in a string, so the reply cannot be read. The search for
    // "secret" shows the access_token value is not echoed into the error.
    rig.fake.script(service, {Reply::json(R"({"Token":12,"access_token":"leaked-secret-token","expires_in":"x"})")});
    auto result = exchange(rig);
    ASSERT_FALSE(result);
    ASSERT_TRUE(result.error().is<error::Network>()) << core_error_debug(result.error());
    EXPECT_EQ(core_error_display(result.error()).find("secret"), std::string::npos);
  }
}

TEST(XboxChain, ProfileIdReadsInBothFormsOfTheGameServices) {
  // The bare lowercase form and the uppercase hyphenated form both give the same lowercase
  // hyphenated uuid.
  for (const std::string id : {"cced95f30a844377b8c18e60cf1b3fea", "CCED95F3-0A84-4377-B8C1-8E60CF1B3FEA"}) {
    test::MicrosoftWorld world;
    world.profile_id = id;
    SignInRig rig(world);
    auto result = exchange(rig);
    ASSERT_TRUE(result) << core_error_display(result.error());
    EXPECT_EQ(result->profile_uuid.to_string(), "cced95f3-0a84-4377-b8c1-8e60cf1b3fea");
    EXPECT_EQ(result->profile_name, "Color_yr");
  }
  // Non-hex text, braces around a valid uuid, and a trailing z are each rejected as InvalidData
  // prefixed "profile uuid: ".
  for (const std::string id : {"not-a-uuid", "{cced95f3-0a84-4377-b8c1-8e60cf1b3fea}", "cced95f30a844377b8c18e60cf1b3fez"}) {
    test::MicrosoftWorld world;
    world.profile_id = id;
    SignInRig rig(world);
    auto result = exchange(rig);
    ASSERT_FALSE(result);
    const auto* invalid = result.error().get_if<error::InvalidData>();
    ASSERT_NE(invalid, nullptr) << core_error_debug(result.error());
    EXPECT_TRUE(invalid->text.starts_with("profile uuid: ")) << invalid->text;
  }
}

TEST(XboxChain, ExpiryIsTheLifetimeAfterTheProfileReplySaturating) {
  // The first case implies the rig clock reads 1'765'000'000'000 ms at the profile reply, so
  // adding 86400 s gives 1'765'086'400'000. A lifetime of 2^63 s overflows when converted to
  // milliseconds and clamps to the maximum. A lifetime of max/1000 − 1 s fits in milliseconds
  // (about max − 1615) but overflows once now is added, and also clamps.
  for (const auto& [lifetime, expected] : std::vector<std::pair<std::uint64_t, std::uint64_t>>{
           {86400, 1'765'000'000'000 + 86'400'000},
           {std::uint64_t{1} << 63, std::numeric_limits<std::uint64_t>::max()},
           {std::numeric_limits<std::uint64_t>::max() / 1000 - 1, std::numeric_limits<std::uint64_t>::max()}}) {
    test::MicrosoftWorld world;
    world.game_expires_in = lifetime;
    SignInRig rig(world);
    auto result = exchange(rig);
    ASSERT_TRUE(result) << core_error_display(result.error());
    EXPECT_EQ(result->tokens.mc_expires_at_ms, expected);
    // The stored refresh token is the one the fake's world issued, and the access token is the
    // latest game token it handed out.
    EXPECT_EQ(result->tokens.refresh_token, rig.fake.world().msa_refresh_token);
    EXPECT_EQ(result->tokens.mc_access_token, rig.fake.game_tokens().back());
  }
}

}  // namespace
}  // namespace tess::accounts
