/*
 * Checks the JSON readers for sign-in and account replies: the Microsoft device-code and token
 * replies, Xbox and XSTS authorizations, the Minecraft login and profile, the link handshake, the
 * error bodies and the network profile. Stored real replies are read and their key values
 * compared. Member tables run the shared checks from record_cases.hpp for required keys, array
 * forms and wrong types. The network profile is read through its MeResponse envelope with
 * test::part_of.
 */
#include <gtest/gtest.h>

#include "accounts/link_records.hpp"
#include "accounts/microsoft_records.hpp"
#include "record_cases.hpp"

namespace tess::accounts {
namespace {

using test::failure;

TEST(SignInReplies, ReadTheRealDocuments) {
  auto device = json::read_bytes<DeviceCodeReply>(test::fixture("auth/ms_device_code_reply.json"));
  ASSERT_TRUE(device) << failure(device);
  EXPECT_EQ(device->user_code, "5MTFVRR7");
  EXPECT_EQ(device->verification_uri, "https://www.microsoft.com/link");
  EXPECT_EQ(device->expires_in, 900u);
  EXPECT_EQ(device->interval, 5u);
  EXPECT_TRUE(
      json::read_bytes<DeviceCodeReply>(test::fixture("auth/ms_device_code_reply.msal_fixture.json")));

  auto pending = json::read_bytes<TokenErrorReply>(test::fixture("auth/ms_token_authorization_pending.json"));
  ASSERT_TRUE(pending) << failure(pending);
  EXPECT_EQ(pending->error, "authorization_pending");

  auto tokens = json::read_bytes<MsaToken>(test::fixture("auth/ms_token_reply.json"));
  ASSERT_TRUE(tokens) << failure(tokens);
  // This token reply carries a refresh token; the null case is covered in the next test.
  EXPECT_TRUE(tokens->refresh_token.has_value());

  // The user authentication and XSTS authorization replies share the XblResponse shape, and each
  // has exactly one xui claim.
  for (std::string_view name : {"auth/xbl_user_authenticate_reply.json", "auth/xsts_authorize_reply.json"}) {
    auto xbl = json::read_bytes<XblResponse>(test::fixture(name));
    ASSERT_TRUE(xbl) << name << ": " << failure(xbl);
    ASSERT_EQ(xbl->display_claims.xui.size(), 1u);
  }
  EXPECT_EQ(json::read_bytes<XblResponse>(test::fixture("auth/xsts_authorize_reply.json"))
                ->display_claims.xui[0]
                .uhs,
            "{xstsuhs}");

  auto refusal = json::read_bytes<XstsRefusal>(test::fixture("auth/xsts_error_reply.json"));
  ASSERT_TRUE(refusal) << failure(refusal);
  EXPECT_EQ(refusal->code, 2148916227u);

  auto login = json::read_bytes<McLoginResponse>(test::fixture("auth/mc_login_with_xbox_reply.json"));
  ASSERT_TRUE(login) << failure(login);
  EXPECT_EQ(login->expires_in, 86400u);

  auto profile = json::read_bytes<McProfile>(test::fixture("auth/mc_profile_reply.json"));
  ASSERT_TRUE(profile) << failure(profile);
  EXPECT_EQ(profile->id, "cced95f30a844377b8c18e60cf1b3fea");
  EXPECT_EQ(profile->name, "Color_yr");
}

TEST(SignInReplies, RequiredKeysAndArrayForms) {
  // All five members are required.
  const std::vector<test::Member> resp = {{"user_code", "\"A\""},
                                          {"device_code", "\"B\""},
                                          {"verification_uri", "\"u\""},
                                          {"expires_in", "900"},
                                          {"interval", "5"}};
  test::expect_required_keys(json::read_bytes<DeviceCodeReply>, resp,
                             {"user_code", "device_code", "verification_uri", "expires_in", "interval"});
  // The message names the struct Resp: four values must fail with "invalid length 4, expected
  // struct Resp with 5 elements".
  test::expect_array_form(json::read_bytes<DeviceCodeReply>, resp, 5, "Resp");
  test::expect_wrong_types(json::read_bytes<DeviceCodeReply>, resp,
                           {{"interval", "-5", "invalid value: integer `-5`, expected u64"},
                            {"expires_in", "1.5", "invalid type: floating point `1.5`, expected u64"}});

  const std::vector<test::Member> err = {{"error", "\"slow_down\""}};
  test::expect_required_keys(json::read_bytes<TokenErrorReply>, err, {"error"});
  // With one member and a required prefix of one, the empty array must fail with "invalid length
  // 0, expected struct Err with 1 element".
  test::expect_array_form(json::read_bytes<TokenErrorReply>, err, 1, "Err");

  // refresh_token is optional and may also be null.
  const std::vector<test::Member> msa = {{"access_token", "\"a\""}, {"refresh_token", "\"r\""}};
  test::expect_required_keys(json::read_bytes<MsaToken>, msa, {"access_token"});
  test::expect_array_form(json::read_bytes<MsaToken>, msa, 1, "MsaToken");
  auto no_refresh = json::read_bytes<MsaToken>(R"({"access_token":"a","refresh_token":null})");
  ASSERT_TRUE(no_refresh) << failure(no_refresh);
  EXPECT_FALSE(no_refresh->refresh_token);

  // Keys are capitalized, and matching is case-sensitive: a lowercase token key reads as missing
  // Token, as shown below.
  const std::vector<test::Member> xbl = {{"Token", "\"t\""}, {"DisplayClaims", R"({"xui":[{"uhs":"1"}]})"}};
  test::expect_required_keys(json::read_bytes<XblResponse>, xbl, {"Token", "DisplayClaims"});
  test::expect_array_form(json::read_bytes<XblResponse>, xbl, 2, "XblResponse");
  // DisplayClaims needs xui, each claim needs uhs, and a non-object value fails naming
  // DisplayClaims.
  test::expect_wrong_types(
      json::read_bytes<XblResponse>, xbl,
      {{"DisplayClaims", "{}", "missing field `xui`"},
       {"DisplayClaims", R"({"xui":[{}]})", "missing field `uhs`"},
       {"DisplayClaims", "7", "invalid type: integer `7`, expected struct DisplayClaims"}});
  auto no_claims = json::read_bytes<XblResponse>(R"({"Token":"t","DisplayClaims":{"xui":[]}})");
  ASSERT_TRUE(no_claims) << failure(no_claims);
  EXPECT_TRUE(no_claims->display_claims.xui.empty());
  EXPECT_EQ(failure(json::read_bytes<XblResponse>(R"({"token":"t","DisplayClaims":{"xui":[]}})")),
            "missing field `Token`");

  // The refusal code is optional: an empty object or a null XErr reads as no code.
  EXPECT_FALSE(json::read_bytes<XstsRefusal>("{}")->code);
  EXPECT_FALSE(json::read_bytes<XstsRefusal>(R"({"XErr":null})")->code);
  // This reader reports its struct as XErr, with one element, in both the array-length message and
  // the wrong-type message.
  EXPECT_EQ(failure(json::read_bytes<XstsRefusal>("[]")),
            "invalid length 0, expected struct XErr with 1 element");
  EXPECT_EQ(failure(json::read_bytes<XstsRefusal>("\"x\"")),
            "invalid type: string \"x\", expected struct XErr");

  const std::vector<test::Member> login = {{"access_token", "\"g\""}, {"expires_in", "86400"}};
  test::expect_required_keys(json::read_bytes<McLoginResponse>, login, {"access_token", "expires_in"});
  test::expect_array_form(json::read_bytes<McLoginResponse>, login, 2, "McLoginResponse");

  const std::vector<test::Member> profile = {{"id", "\"cced95f30a844377b8c18e60cf1b3fea\""},
                                             {"name", "\"n\""}};
  test::expect_required_keys(json::read_bytes<McProfile>, profile, {"id", "name"});
  test::expect_array_form(json::read_bytes<McProfile>, profile, 2, "McProfile");
  // Profile is checked with the same members as McProfile, and its messages carry its own name.
  test::expect_required_keys(json::read_bytes<Profile>, profile, {"id", "name"});
  test::expect_array_form(json::read_bytes<Profile>, profile, 2, "Profile");
}

TEST(LinkReplies, HandshakeRecords) {
  // A one-value array reads as a Challenge, whose single member is serverId.
  auto challenge = json::read_bytes<Challenge>(R"(["abc"])");
  ASSERT_TRUE(challenge) << failure(challenge);
  EXPECT_EQ(challenge->server_id, "abc");
  test::expect_required_keys(json::read_bytes<Challenge>, {{"serverId", "\"s\""}}, {"serverId"});

  const std::vector<test::Member> opened = {{"token", "\"t\""}, {"expiresIn", "3600"}};
  test::expect_required_keys(json::read_bytes<Opened>, opened, {"token", "expiresIn"});
  test::expect_array_form(json::read_bytes<Opened>, opened, 2, "Opened");
  test::expect_wrong_types(json::read_bytes<Opened>, opened,
                           {{"expiresIn", "-1", "invalid value: integer `-1`, expected u64"}});

  // Missing, null and unrelated keys all read as no error, for both error bodies.
  for (std::string_view body : {"{}", R"({"error":null})", R"({"other":1})"}) {
    auto api = json::read_bytes<ApiError>(body);
    ASSERT_TRUE(api) << body << ": " << failure(api);
    EXPECT_FALSE(api->error);
    auto mojang = json::read_bytes<MojangError>(body);
    ASSERT_TRUE(mojang) << body << ": " << failure(mojang);
    EXPECT_FALSE(mojang->error);
  }
  EXPECT_EQ(json::read_bytes<MojangError>(R"({"error":"UserBannedException"})")->error,
            "UserBannedException");
  // A top-level null is not an ApiError, and empty input fails before any value is read.
  EXPECT_EQ(failure(json::read_bytes<ApiError>("null")), "invalid type: null, expected struct ApiError");
  EXPECT_EQ(failure(json::read_bytes<MojangError>("")), "EOF while parsing a value");
}

// rank, boost, leveling and clan are nested records, and clan is the only optional member. quelt
// is negative, and the read below keeps it as -5.
const std::vector<test::Member> kProfile = {
    {"uuid", "\"cced95f3-0a84-4377-b8c1-8e60cf1b3fea\""},
    {"name", "\"Color_yr\""},
    {"quelt", "-5"},
    {"credits", "120"},
    {"rank", R"({"id":3,"name":"Héros","colorHtml":"#ffaa00","expiresAt":null})"},
    {"boost", R"({"active":false})"},
    {"leveling", R"({"level":4,"experience":10,"requiredExperience":100})"},
    {"clan", R"({"name":"Les Fous","tag":"LF"})"}};

// Wraps the text as the player of a MeResponse. part_of invokes the member pointer, and the result
// is returned as a TessalyProfile copy.
std::expected<TessalyProfile, json::JsonError> read_tessaly_profile(std::string_view doc) {
  return test::part_of(json::read_bytes<MeResponse>(R"({"player":)" + std::string(doc) + "}"),
                       &MeResponse::player);
}

TEST(LinkReplies, NetworkProfile) {
  test::expect_required_keys(read_tessaly_profile, kProfile,
                             {"uuid", "name", "quelt", "credits", "rank", "boost", "leveling"});
  // Six values must fail and name TessalyProfile's eight elements.
  test::expect_array_form(read_tessaly_profile, kProfile, 7, "TessalyProfile");
  test::expect_wrong_types(
      read_tessaly_profile, kProfile,
      {{"quelt", "1.5", "invalid type: floating point `1.5`, expected i64"},
       {"credits", "9223372036854775808", "invalid value: integer `9223372036854775808`, expected i64"},
       {"rank", R"({"id":1})", "missing field `name`"},
       {"boost", R"({"until":"x"})", "missing field `active`"},
       {"leveling", R"({"experience":1,"requiredExperience":2})", "missing field `level`"},
       {"leveling", R"([1,2])", "invalid length 2, expected struct TessalyLeveling with 3 elements"},
       {"clan", R"({"tag":"x"})", "missing field `name`"}});

  // uuid is parsed rather than kept as text: an invalid one fails with a message that starts with
  // "UUID parsing failed: ".
  EXPECT_EQ(failure(read_tessaly_profile(test::object_of(kProfile, {}, "uuid", "\"not-a-uuid\"")))
                .rfind("UUID parsing failed: ", 0),
            0u);

  auto profile = read_tessaly_profile(test::object_of(kProfile));
  ASSERT_TRUE(profile) << failure(profile);
  EXPECT_EQ(profile->quelt, -5);
  EXPECT_EQ(profile->rank.name, "Héros");
  EXPECT_FALSE(profile->rank.expires_at);
  ASSERT_TRUE(profile->clan);
  EXPECT_EQ(profile->clan->tag, "LF");
  // clan reads as absent both when left out and when null.
  EXPECT_FALSE(read_tessaly_profile(test::object_of(kProfile, "clan"))->clan);
  EXPECT_FALSE(read_tessaly_profile(test::object_of(kProfile, {}, "clan", "null"))->clan);

  // Read without the helper, the missing nested key gives the same message, so part_of leaves
  // errors unchanged.
  EXPECT_EQ(failure(json::read_bytes<MeResponse>(R"({"player":)" + test::object_of(kProfile, "boost") + "}")),
            "missing field `boost`");
  // player itself is required.
  EXPECT_EQ(failure(json::read_bytes<MeResponse>("{}")), "missing field `player`");
}

}  // namespace
}  // namespace tess::accounts
