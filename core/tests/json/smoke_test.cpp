/*
 * Quick end-to-end checks of the JSON core against the test records. One account is read, checked
 * field by field and written back in pretty form, and then one read per declared shape shows that
 * each description compiles and gives the expected outcome. Failures are compared as text, so each
 * check pins the message wording and also the line and column that the reader reports.
 */
#include <gtest/gtest.h>

#include "json/test_types.hpp"

namespace tess::json::testing {

// Collapses a read into one string, "ok" or the error text, so that success and failure both fit a
// single EXPECT_EQ.
template <class T> std::string outcome(std::string_view in) {
  auto r = read_bytes<T>(in);
  return r ? "ok" : r.error().to_string();
}

TEST(JsonSmoke, ReadsAnAccount) {
  auto r = read_bytes<Account>(R"({"kind":"microsoft","username":"Steve","uuid":"069a79f444e94726a5befca90e38aaf5"})");
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(r->kind, Kind::Microsoft);
  // The uuid is read from 32 bare hex digits and comes back as dashed lowercase groups, so the
  // reader accepts the undashed form.
  EXPECT_EQ(r->uuid.to_string(), "069a79f4-44e9-4726-a5be-fca90e38aaf5");
  // Only one missing field is reported, kind, even though username and uuid are absent too; column
  // 2 is the closing brace.
  EXPECT_EQ(outcome<Account>("{}"), "missing field `kind` at line 1 column 2");
  EXPECT_EQ(write_pretty(*r), "{\n  \"kind\": \"microsoft\",\n  \"username\": \"Steve\",\n  \"uuid\": \"069a79f4-44e9-4726-a5be-fca90e38aaf5\"\n}");
}

}  // namespace tess::json::testing

namespace tess::json::testing {

TEST(JsonSmoke, EveryKindCompilesAndRoundTrips) {
  EXPECT_EQ(outcome<AccountsFile>(R"({"accounts":[]})"), "ok");
  EXPECT_EQ(outcome<Settings>(R"({"perMode":{"a":{"maxMemoryMb":2048}}})"), "ok");
  // An empty array fails on its length, not on its type, so an array is taken as a positional form
  // of a record; Invite declares one field.
  EXPECT_EQ(outcome<Invite>("[]"), "invalid length 0, expected struct Invite with 1 element at line 1 column 2");
  EXPECT_EQ(outcome<Rules>(R"({"required":"x"})"), "ok");
  // A whole-valued float literal is still refused for u32; column 10 is the last digit of 5.0.
  EXPECT_EQ(outcome<Numbers>(R"({"u32":5.0})"), "invalid type: floating point `5.0`, expected u32 at line 1 column 10");
  EXPECT_EQ(outcome<Raw>(R"({"data":[1,{"b":2,"a":-1}]})"), "ok");
  // Column 13 is the bracket right after the comma.
  EXPECT_EQ(outcome<Lists>(R"({"items":[1,]})"), "trailing comma at line 1 column 13");
  EXPECT_EQ(outcome<std::vector<Entry>>(R"([{"type":"file","url":"u"},{"type":"directory"},["link","t"]])"), "ok");
  EXPECT_EQ(outcome<std::vector<Argument>>(R"(["a",{"rules":[],"value":["x"]},5])"),
            "data did not match any variant of untagged enum Argument at line 1 column 34");
  EXPECT_EQ(outcome<Payload>(R"({"id":"p"})"), "ok");
  EXPECT_EQ(outcome<Fixed>(R"({"tint":["a"]})"),
            "invalid length 1, expected an array of length 2 at line 1 column 13");
  auto entries = read_bytes<std::vector<Entry>>(R"([{"type":"file","url":"u"},{"type":"directory"},["link","t"]])");
  ASSERT_TRUE(entries);
  // Written back, File gains executable:false and the array-form link comes out as a tagged
  // object.
  EXPECT_EQ(write_compact(*entries),
            R"([{"type":"file","url":"u","executable":false},{"type":"directory"},{"type":"link","target":"t"}])");
  // note is marked Omit and vanishes, while count, without that flag, is written as null.
  EXPECT_EQ(write_compact(Payload{.id = "p", .note = std::nullopt, .count = std::nullopt}), R"({"id":"p","count":null})");
  Value v = Value::object({{"b", 1}, {"a", Value::array({true, nullptr, -2, 1.5, "x"})}});
  // Keys come out sorted, a before b, whatever their order of construction.
  EXPECT_EQ(write_compact(v), R"({"a":[true,null,-2,1.5,"x"],"b":1})");
  EXPECT_EQ(write_pretty(v), "{\n  \"a\": [\n    true,\n    null,\n    -2,\n    1.5,\n    \"x\"\n  ],\n  \"b\": 1\n}");
  EXPECT_EQ(to_value(*entries), *read_bytes<Value>(write_compact(*entries)));
  // A kind given as {"offline":null} and an uppercase, braced uuid are both accepted when binding
  // from a Value.
  auto account = from_value<Account>(Value::object({{"kind", Value::object({{"offline", nullptr}})},
                                                     {"username", "a"},
                                                     {"uuid", "{069A79F4-44E9-4726-A5BE-FCA90E38AAF5}"}}));
  ASSERT_TRUE(account) << account.error().to_string();
}

}  // namespace tess::json::testing
