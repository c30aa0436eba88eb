/*
 * Tests reading and writing the account records: the accounts file, single Account entries,
 * AccountKind read from raw values, and the token map keyed by uuid. The record_cases helpers
 * build variants of a base member list and compare exact error messages. Uuids are accepted in
 * several spellings and always written back in one lowercase, hyphenated form.
 */
#include <gtest/gtest.h>

#include "accounts/records.hpp"
#include "record_cases.hpp"

namespace tess::accounts {
namespace {

using test::failure;

// Every accepted uuid spelling is written back as this string.
constexpr std::string_view kSteve = "5627dd98-e6be-3c21-b8a8-e92344183641";

// The member order is also the order of the array form that array_of builds.
const std::vector<test::Member> kAccount = {
    {"kind", "\"offline\""}, {"username", "\"Steve\""}, {"uuid", "\"5627dd98-e6be-3c21-b8a8-e92344183641\""}};

auto read_account = [](std::string_view doc) { return json::read_bytes<Account>(doc); };

TEST(AccountsFile, ReadsActiveAbsentNullOrGiven) {
  // An active key that is absent or null both mean no active account.
  for (std::string_view doc : {R"({"accounts": []})", R"({"active": null, "accounts": []})"}) {
    auto file = read_accounts_file_json(doc);
    ASSERT_TRUE(file) << failure(file);
    EXPECT_FALSE(file->active);
    EXPECT_TRUE(file->accounts.empty());
  }
  // The active uuid in upper case matches the first account's uuid written without hyphens. The
  // second account is in array form with braces, and the unknown "extra" key is skipped, nested
  // values included.
  auto file = read_accounts_file_json(
      R"({"active":"5627DD98-E6BE-3C21-B8A8-E92344183641","accounts":[{"kind":"offline","username":"Steve",)"
      R"("uuid":"5627dd98e6be3c21b8a8e92344183641","extra":[1,{"x":2}]},["microsoft","Alex",)"
      R"("{5627dd98-e6be-3c21-b8a8-e92344183641}"]]})");
  ASSERT_TRUE(file) << failure(file);
  ASSERT_EQ(file->accounts.size(), 2u);
  EXPECT_EQ(file->accounts[0].kind, AccountKind::Offline);
  EXPECT_EQ(file->accounts[1].kind, AccountKind::Microsoft);
  EXPECT_EQ(file->accounts[1].username, "Alex");
  EXPECT_EQ(file->active, file->accounts[0].uuid);
  EXPECT_EQ(file->accounts[1].uuid, file->accounts[0].uuid);
}

TEST(AccountsFile, RequiresItsAccounts) {
  auto empty = read_accounts_file_json("{}");
  ASSERT_FALSE(empty);
  // Reading a whole file puts a line and column into the error, unlike from_value in
  // FromRawValues.
  EXPECT_EQ(empty.error().to_string(), "missing field `accounts` at line 1 column 2");
  EXPECT_EQ(failure(read_accounts_file_json(R"({"accounts": null})")),
            "invalid type: null, expected a sequence");
  // rfind(..., 0) == 0 checks only that the message starts with the prefix. The rest comes from
  // the uuid parser.
  EXPECT_EQ(failure(read_accounts_file_json(R"({"active": "nope", "accounts": []})"))
                .rfind("UUID parsing failed: ", 0),
            0u);
}

TEST(Account, KeysKindsAndForms) {
  test::expect_required_keys(read_account, kAccount, {"kind", "username", "uuid"});
  test::expect_array_form(read_account, kAccount, 3, "Account");
  EXPECT_EQ(failure(read_account("{}")), "missing field `kind`");
  // Keys are case sensitive, so "Kind" does not satisfy kind.
  EXPECT_EQ(failure(read_account(
                R"({"Kind":"offline","username":"a","uuid":"5627dd98-e6be-3c21-b8a8-e92344183641"})")),
            "missing field `kind`");
  // Kind names are case sensitive. The object form must hold a single key whose value is null.
  test::expect_wrong_types(
      read_account, kAccount,
      {{"kind", "\"Microsoft\"", "unknown variant `Microsoft`, expected `offline` or `microsoft`"},
       {"kind", "null", "expected value"},
       {"kind", R"({"offline": 1})", "invalid type: integer `1`, expected unit"},
       {"kind", R"({"offline": null, "x": 1})", "expected value"},
       {"username", "null", "invalid type: null, expected a string"},
       {"username", "5", "invalid type: integer `5`, expected a string"},
       {"uuid", "7", "invalid type: integer `7`, expected a formatted UUID string"}});
  // The object form of a kind is accepted where a string is expected.
  auto object_kind = read_account(test::object_of(kAccount, {}, "kind", R"({"microsoft": null})"));
  ASSERT_TRUE(object_kind) << failure(object_kind);
  EXPECT_EQ(object_kind->kind, AccountKind::Microsoft);
  // The fourth element goes just before the closing bracket, after the three fields.
  std::string four = test::array_of(kAccount, 3);
  four.insert(four.size() - 1, ",\"x\"");
  EXPECT_EQ(failure(read_account(four)), "trailing characters");
}

TEST(Account, UuidForms) {
  // The spellings are upper case, braces, the urn prefix and no hyphens.
  for (std::string_view uuid :
       {"\"5627DD98-E6BE-3C21-B8A8-E92344183641\"", "\"{5627dd98-e6be-3c21-b8a8-e92344183641}\"",
        "\"urn:uuid:5627dd98-e6be-3c21-b8a8-e92344183641\"", "\"5627dd98e6be3c21b8a8e92344183641\""}) {
    auto account = read_account(test::object_of(kAccount, {}, "uuid", uuid));
    ASSERT_TRUE(account) << uuid << ": " << failure(account);
    EXPECT_EQ(json::write_compact(account->uuid), "\"" + std::string(kSteve) + "\"");
  }
  // Only 31 hex digits, so parsing fails.
  auto short_uuid =
      read_account(test::object_of(kAccount, {}, "uuid", "\"5627dd98e6be3c21b8a8e9234418364\""));
  EXPECT_EQ(failure(short_uuid).rfind("UUID parsing failed: ", 0), 0u) << failure(short_uuid);
}

// A catalog mode's accepted kinds are read from values of an already-read document: no positions.
TEST(AccountKind, FromRawValues) {
  auto kind = [](std::string_view doc) {
    auto value = json::read_bytes<json::Value>(doc);
    EXPECT_TRUE(value) << doc;
    // value_or keeps the lambda going after a failed parse, which the EXPECT has already reported.
    return json::from_value<AccountKind>(value.value_or(json::Value{}));
  };
  EXPECT_EQ(kind("\"microsoft\""), AccountKind::Microsoft);
  EXPECT_EQ(kind(R"({"offline":null})"), AccountKind::Offline);
  for (auto [doc, message] :
       {std::pair{"{}", "invalid value: map, expected map with a single key"},
        std::pair{R"({"offline":null,"microsoft":null})",
                  "invalid value: map, expected map with a single key"},
        std::pair{R"({"offline":1})", "invalid type: integer `1`, expected unit"},
        std::pair{"5", "invalid type: integer `5`, expected string or map"},
        std::pair{"\"guest\"", "unknown variant `guest`, expected `offline` or `microsoft`"}}) {
    auto read = kind(doc);
    ASSERT_FALSE(read) << doc;
    EXPECT_EQ(read.error().message, message) << doc;
    EXPECT_FALSE(read.error().position) << doc;
  }
}

// Accounts read in array form are written in object form, with active null, a lowercase hyphenated
// uuid and two-space indents.
TEST(AccountsFile, WritesTheFileForm) {
  auto file =
      read_accounts_file_json(R"({"accounts":[["offline","Steve","5627DD98E6BE3C21B8A8E92344183641"]]})");
  ASSERT_TRUE(file) << failure(file);
  EXPECT_EQ(
      json::write_pretty(*file),
      "{\n  \"active\": null,\n  \"accounts\": [\n    {\n      \"kind\": \"offline\",\n      \"username\": "
      "\"Steve\",\n      \"uuid\": \"5627dd98-e6be-3c21-b8a8-e92344183641\"\n    }\n  ]\n}");
  EXPECT_EQ(json::write_pretty(AccountsFile{}), "{\n  \"active\": null,\n  \"accounts\": []\n}");
}

const std::vector<test::Member> kTokens = {
    {"refresh_token", "\"r\""}, {"mc_access_token", "\"a\""}, {"mc_expires_at_ms", "1700000000000"}};

TEST(TokenMap, ReadsTokensByUuid) {
  auto read_tokens = [](std::string_view doc) { return json::read_bytes<MicrosoftTokens>(doc); };
  test::expect_required_keys(read_tokens, kTokens, {"refresh_token", "mc_access_token", "mc_expires_at_ms"});
  test::expect_array_form(read_tokens, kTokens, 3, "MicrosoftTokens");
  test::expect_wrong_types(read_tokens, kTokens,
                           {{"mc_expires_at_ms", "-1", "invalid value: integer `-1`, expected u64"},
                            {"mc_expires_at_ms", "\"1\"", "invalid type: string \"1\", expected u64"}});

  // Two spellings of one uuid collapse into a single entry, and the later value wins.
  const std::string doc =
      R"({"5627dd98-e6be-3c21-b8a8-e92344183641":)" + test::object_of(kTokens) +
      R"(,"5627DD98E6BE3C21B8A8E92344183641":{"refresh_token":"later","mc_access_token":"b",)"
      R"("mc_expires_at_ms":2}})";
  auto map = read_token_map_json(doc);
  ASSERT_TRUE(map) << failure(map);
  ASSERT_EQ(map->size(), 1u);
  EXPECT_EQ(map->begin()->second.refresh_token, "later");
  EXPECT_TRUE(read_token_map_json("{}").has_value());
  // A key that is not a uuid fails the whole map.
  EXPECT_EQ(failure(read_token_map_json(R"({"steve":)" + test::object_of(kTokens) + "}"))
                .rfind("UUID parsing failed: ", 0),
            0u);
  EXPECT_EQ(failure(read_token_map_json("[]")), "invalid type: sequence, expected a map");
}

// Keys are normalised on write, and fields keep their declared order.
TEST(TokenMap, WritesTheSealedPlaintext) {
  auto map = read_token_map_json(R"({"5627DD98E6BE3C21B8A8E92344183641":)" + test::object_of(kTokens) + "}");
  ASSERT_TRUE(map) << failure(map);
  EXPECT_EQ(json::write_compact(*map),
            R"({"5627dd98-e6be-3c21-b8a8-e92344183641":{"refresh_token":"r","mc_access_token":"a",)"
            R"("mc_expires_at_ms":1700000000000}})");
}

}  // namespace
}  // namespace tess::accounts
