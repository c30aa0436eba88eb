// Binding rules of the reader: absence rules, the two record forms, enums, UUIDs, numbers, nesting, text.
#include <gtest/gtest.h>

#include <cstring>

#include "json/support.hpp"

using namespace std::literals;

namespace tess::json::testing {
namespace {

// Every UUID form below is compared against this value; the dereference relies on the hyphenated
// form parsing.
const Uuid kUuid = *Uuid::parse("069a79f4-44e9-4726-a5be-fca90e38aaf5");

TEST(JsonAbsence, FourRulesInObjectForm) {
  // Missing keys: required fails, optional gives none, defaulted keeps the record's default.
  auto r = read_ok<Rules>(R"({"required":"x"})");
  // Rules holds required, optional, defaulted and optionalDefaulted in that order. A missing
  // defaulted field keeps "default", and missing optional fields become nullopt.
  EXPECT_EQ(r, (Rules{"x", std::nullopt, "default", std::nullopt}));
  // The missing field is reported at the closing brace, column 16, after the whole object was
  // read.
  EXPECT_EQ(bytes_outcome<Rules>(R"({"optional":"o"})"), "missing field `required` at line 1 column 16");
  // null: none for the optional rules, refused for required and defaulted alike.
  EXPECT_EQ(read_ok<Rules>(R"({"required":"x","optional":null,"optionalDefaulted":null})"),
            (Rules{"x", std::nullopt, "default", std::nullopt}));
  // A null for a required field is refused at column 16, the last byte of the null.
  EXPECT_EQ(bytes_outcome<Rules>(R"({"required":null})"), "invalid type: null, expected a string at line 1 column 16");
  EXPECT_EQ(bytes_outcome<Rules>(R"({"required":"x","defaulted":null})"),
            "invalid type: null, expected a string at line 1 column 32");
  // Only the first missing required field (in declared order) is reported.
  EXPECT_EQ(bytes_outcome<Account>(R"({"uuid":"069a79f4-44e9-4726-a5be-fca90e38aaf5"})"),
            "missing field `kind` at line 1 column 47");
}

TEST(JsonAbsence, FourRulesInArrayForm) {
  // The array form counts elements against all four declared fields.
  EXPECT_EQ(bytes_outcome<Rules>("[]"), "invalid length 0, expected struct Rules with 4 elements at line 1 column 2");
  // The optional element must be present, null allowed; the defaulted ones may be left out.
  EXPECT_EQ(bytes_outcome<Rules>(R"(["x"])"),
            "invalid length 1, expected struct Rules with 4 elements at line 1 column 5");
  // Two elements are enough; the two defaulted slots take their defaults.
  EXPECT_EQ(read_ok<Rules>(R"(["x",null])"), (Rules{"x", std::nullopt, "default", std::nullopt}));
  EXPECT_EQ(read_ok<Rules>(R"(["x","o","d","od"])"), (Rules{"x", "o", "d", "od"}));
  // The accepted fourth element is followed by a fifth, which is refused as trailing characters at
  // its own column, 20.
  EXPECT_EQ(bytes_outcome<Rules>(R"(["x",null,"d",null,5])"), "trailing characters at line 1 column 20");
  // The comma is accepted, and the trailing comma is reported at the closing bracket, column 11.
  EXPECT_EQ(bytes_outcome<Rules>(R"(["x",null,])"), "trailing comma at line 1 column 11");
  // A record whose fields are all defaulted never runs short.
  EXPECT_EQ(read_ok<Settings>("[]"), Settings{});
  // Positional binding follows declared order, so the second element is max_memory_mb.
  EXPECT_EQ(read_ok<Settings>("[false,2048]").max_memory_mb, 2048u);
}

TEST(JsonAbsence, DefaultsComeFromTheRecordItself) {
  const Settings s = read_ok<Settings>("{}");
  EXPECT_TRUE(s.memory_auto);
  // Both values come from Settings' own member defaults.
  EXPECT_EQ(s.max_memory_mb, 4096u);
  // A nested record starts from its own defaults, not from what its container held.
  auto accounts = read_ok<AccountsFile>(R"({"accounts":[{"kind":"microsoft","username":"a","uuid":"069a79f444e94726a5befca90e38aaf5"}]})");
  ASSERT_EQ(accounts.accounts.size(), 1u);
  EXPECT_EQ(accounts.accounts[0], (Account{Kind::Microsoft, "a", kUuid}));
  // A missing optional top-level field stays nullopt even though the nested record was filled.
  EXPECT_EQ(accounts.active, std::nullopt);
}

TEST(JsonRecords, ArrayFormReadsLikeObjectForm) {
  const std::string object = R"({"kind":"offline","username":"Steve","uuid":"069a79f4-44e9-4726-a5be-fca90e38aaf5"})";
  const std::string array = R"(["offline","Steve","069a79f4-44e9-4726-a5be-fca90e38aaf5"])";
  EXPECT_EQ(read_ok<Account>(object), read_ok<Account>(array));
  // A fourth element is refused as trailing characters, just as in the Rules array form.
  EXPECT_EQ(bytes_outcome<Account>(R"(["offline","Steve","069a79f4-44e9-4726-a5be-fca90e38aaf5",1])"),
            "trailing characters at line 1 column 59");
}

TEST(JsonRecords, KeysAreExactUndeclaredOnesSkippedDuplicatesRefused) {
  // Keys are case sensitive, so "Kind" is skipped as undeclared and kind is reported missing at
  // the closing brace.
  EXPECT_EQ(bytes_outcome<Account>(R"({"Kind":"offline"})"), "missing field `kind` at line 1 column 18");
  // The key is compared after its escapes are resolved.
  EXPECT_EQ(read_ok<Rules>(R"({"re\u0071uired":"x"})").required, "x");
  // The duplicate is refused when its key is read, before its value, whatever the values.
  EXPECT_EQ(bytes_outcome<Rules>(R"({"required":"x","required":"x"})"),
            "duplicate field `required` at line 1 column 26");
  // The input ends right after "[", yet the error is the duplicate, at column 28 after the spaces;
  // the value is never read.
  EXPECT_EQ(bytes_outcome<Rules>(R"({"required":"x","required"  :[)"),
            "duplicate field `required` at line 1 column 28");
  // Skipped values must still be well-formed.
  EXPECT_EQ(read_ok<Rules>(R"({"x":{"y":[1,2.5e3,"\ud83d\ude00",null,true,{}]},"required":"r"})").required, "r");
  // Inside a skipped value, a trailing comma gives "expected value" rather than the "trailing
  // comma" message that a declared field gives.
  EXPECT_EQ(bytes_outcome<Rules>(R"({"x":[1,],"required":"r"})"), "expected value at line 1 column 9");
  EXPECT_EQ(bytes_outcome<Rules>(R"({"x":[1 2],"required":"r"})"), "expected `,` or `]` at line 1 column 9");
  // Maps keep the later of two equal keys.
  EXPECT_EQ(read_ok<Lists>(R"({"flags":{"a":true,"a":false}})").flags.at("a"), false);
}

TEST(JsonRecords, InvalidTypeNamesTheStruct) {
  EXPECT_EQ(bytes_outcome<Account>("5"), "invalid type: integer `5`, expected struct Account at line 1 column 1");
  // A null given for a record names the struct, at column 4.
  EXPECT_EQ(bytes_outcome<Account>("null"), "invalid type: null, expected struct Account at line 1 column 4");
}

TEST(JsonEnums, UnitVariantsAsStringOrSingleNullMember) {
  EXPECT_EQ(read_ok<Kind>(R"("offline")"), Kind::Offline);
  // The object form is a single member whose value is null; whitespace around it is allowed.
  EXPECT_EQ(read_ok<Kind>(R"( { "microsoft" : null } )"), Kind::Microsoft);
  // The member's value must be null, otherwise "expected unit" at the value's last byte.
  EXPECT_EQ(bytes_outcome<Kind>(R"({"offline":1})"), "invalid type: integer `1`, expected unit at line 1 column 12");
  // A second member fails at its comma, column 15.
  EXPECT_EQ(bytes_outcome<Kind>(R"({"offline":null,"x":1})"), "expected value at line 1 column 15");
  EXPECT_EQ(bytes_outcome<Kind>("{}"), "expected value at line 1 column 2");
  EXPECT_EQ(bytes_outcome<Kind>(R"({1:null})"), "key must be a string at line 1 column 2");
  // Null and arrays are not enum forms; both fail at their first byte.
  EXPECT_EQ(bytes_outcome<Kind>("null"), "expected value at line 1 column 1");
  EXPECT_EQ(bytes_outcome<Kind>("[]"), "expected value at line 1 column 1");
  EXPECT_EQ(bytes_outcome<Kind>(R"({"offline":null)"), "EOF while parsing an object at line 1 column 15");
  // Variant names are case sensitive.
  EXPECT_EQ(bytes_outcome<Kind>(R"({"Offline":null})"),
            "unknown variant `Offline`, expected `offline` or `microsoft` at line 1 column 10");
  // Inside a record, a null enum field gives "expected value", not "invalid type".
  EXPECT_EQ(bytes_outcome<Account>(R"({"kind":null})"), "expected value at line 1 column 9");
}

TEST(JsonEnums, UnitVariantsFromRawValues) {
  // The raw-value path: no positions, and its own words for the object form.
  EXPECT_EQ(value_outcome<Kind>(R"({"offline":null})"), "ok");
  // Zero keys and two keys are both refused with the same words.
  EXPECT_EQ(value_outcome<Kind>("{}"), "invalid value: map, expected map with a single key");
  EXPECT_EQ(value_outcome<Kind>(R"({"offline":null,"x":null})"), "invalid value: map, expected map with a single key");
  EXPECT_EQ(value_outcome<Kind>(R"({"offline":1})"), "invalid type: integer `1`, expected unit");
  EXPECT_EQ(value_outcome<Kind>("5"), "invalid type: integer `5`, expected string or map");
  EXPECT_EQ(value_outcome<Kind>(R"("x")"), "unknown variant `x`, expected `offline` or `microsoft`");
}

TEST(JsonEnums, InternallyTagged) {
  // The tag may come after other keys, and undeclared keys such as "ignored" are skipped. In the
  // array form the tag comes first.
  auto entries = read_ok<std::vector<Entry>>(
      R"([{"type":"directory","ignored":[1]},{"url":"u","type":"file"},["link","t"],["file","u",true]])");
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_TRUE(std::holds_alternative<Directory>(entries[0].value));
  // In the object form the file flag was left out and reads as false.
  EXPECT_EQ(std::get<File>(entries[1].value), (File{"u", false}));
  EXPECT_EQ(std::get<Link>(entries[2].value), (Link{"t"}));
  EXPECT_EQ(std::get<File>(entries[3].value), (File{"u", true}));
  EXPECT_EQ(bytes_outcome<Entry>(R"({"url":"u"})"), "missing field `type` at line 1 column 11");
  EXPECT_EQ(bytes_outcome<Entry>(R"({"type":"file","type":"file"})"), "duplicate field `type` at line 1 column 21");
  // An empty array has no tag, so it reports the missing type.
  EXPECT_EQ(bytes_outcome<Entry>("[]"), "missing field `type` at line 1 column 2");
  EXPECT_EQ(bytes_outcome<Entry>(R"({"type":5})"), "invalid type: integer `5`, expected variant identifier at line 1 column 9");
  // The variant's own fields are bound from what was collected; their faults take the position where
  // the reading of the enclosing container (or of the document) stood.
  EXPECT_EQ(bytes_outcome<Entry>(R"({"type":"file"})"), "missing field `url` at line 1 column 15");
  EXPECT_EQ(bytes_outcome<std::vector<Entry>>("[{\"type\":\"file\"} ,\n {\"type\":\"directory\"}]"),
            "missing field `url` at line 2 column 1");
  EXPECT_EQ(bytes_outcome<Entry>(R"({"type":"file","url":"u","url":"v"})"),
            "duplicate field `url` at line 1 column 35");
  // The array form counts the elements after the tag: three where File takes two, reported at the
  // closing bracket.
  EXPECT_EQ(bytes_outcome<Entry>(R"(["file","u",true,1])"),
            "invalid length 3, expected 2 elements in sequence at line 1 column 19");
  // Only the tag is given, so the variant's two fields are both missing: length 0.
  EXPECT_EQ(bytes_outcome<Entry>(R"(["file"])"),
            "invalid length 0, expected struct variant Entry::File with 2 elements at line 1 column 8");
}

TEST(JsonEnums, UntaggedTriesEachFormInOrder) {
  // The three forms are a plain string, a conditional with a string value, and a conditional with
  // a list value.
  auto args = read_ok<std::vector<Argument>>(R"(["-Xmx",{"rules":["r"],"value":"v"},{"rules":[],"value":["a","b"]}])");
  ASSERT_EQ(args.size(), 3u);
  EXPECT_EQ(std::get<std::string>(args[0].value), "-Xmx");
  EXPECT_EQ(std::get<Conditional>(args[1].value).rules, std::vector<std::string>{"r"});
  EXPECT_EQ(std::get<std::vector<std::string>>(std::get<Conditional>(args[2].value).value.value),
            (std::vector<std::string>{"a", "b"}));
  // An object-only form refuses the array form; the whole element is then unmatched.
  EXPECT_EQ(bytes_outcome<std::vector<Argument>>(R"([[[],"v"]])"),
            "data did not match any variant of untagged enum Argument at line 1 column 10");
  // One unmatched element fails the whole list.
  EXPECT_EQ(bytes_outcome<std::vector<Argument>>(R"(["a", 5, "b"])"),
            "data did not match any variant of untagged enum Argument at line 1 column 9");
  // The position is the last byte of the value; the trailing space is not counted.
  EXPECT_EQ(bytes_outcome<Argument>(" 5 "), "data did not match any variant of untagged enum Argument at line 1 column 2");
  // Syntax faults inside are reported as such.
  EXPECT_EQ(bytes_outcome<Argument>(R"({"rules":[1,]})"), "trailing comma at line 1 column 13");
}

TEST(JsonUuids, FourFormsAndTheirFailures) {
  // The simple, upper-case hyphenated, braced and urn forms all give the same value.
  for (const char* text : {"069a79f444e94726a5befca90e38aaf5", "069A79F4-44E9-4726-A5BE-FCA90E38AAF5",
                           "{069a79f4-44e9-4726-a5be-fca90e38aaf5}", "urn:uuid:069a79f4-44e9-4726-a5be-fca90e38aaf5"}) {
    auto u = Uuid::parse(text);
    ASSERT_TRUE(u) << text;
    EXPECT_EQ(*u, kUuid) << text;
  }
  struct Bad {
    const char* text;
    const char* reason;
  };
  // Character positions count from 1 and include the brace; a non-ASCII character is shown whole.
  for (const Bad& b : {Bad{"069a79f444e94726a5befca90e38aaf", "invalid length: found 31"},
                       Bad{"069a79f4-44e9-4726-a5be", "invalid group count: expected 5, found 4"},
                       Bad{"069a79f4-44e9x4726-a5be-fca90e38aaf5", "invalid character: found `x` at 14"},
                       Bad{"{069a79f4-44e9-4726-a5be-fca90e38aafg}", "invalid character: found `g` at 37"},
                       Bad{"069a79f4-44e94-726-a5be-fca90e38aaf5", "invalid group length in group 1: expected 4, found 5"},
                       Bad{"069a79f4-44e9-4726-a5be-fca90e38aaf", "invalid group length in group 4: expected 12, found 11"},
                       Bad{"069a79f4-44e9-4726-a5be-fca90e38aa\xC3\xA9", "invalid character: found `\xC3\xA9` at 35"},
                       Bad{"", "invalid length: found 0"}}) {
    auto u = Uuid::parse(b.text);
    ASSERT_FALSE(u) << b.text;
    EXPECT_EQ(u.error(), b.reason) << b.text;
  }
  // When binding, the parse reason is prefixed with "UUID parsing failed:".
  EXPECT_EQ(bytes_outcome<Uuid>(R"("abc")"), "UUID parsing failed: invalid length: found 3 at line 1 column 5");
  EXPECT_EQ(bytes_outcome<Uuid>("5"), "invalid type: integer `5`, expected a formatted UUID string at line 1 column 1");
  // Printing gives the lower-case hyphenated form.
  EXPECT_EQ(kUuid.to_string(), "069a79f4-44e9-4726-a5be-fca90e38aaf5");
}

TEST(JsonUuids, UuidKeyedMaps) {
  // The two keys are different text but the same UUID once parsed.
  auto tokens = read_ok<UuidMap<Account>>(
      R"({"069a79f444e94726a5befca90e38aaf5":["offline","a","069a79f444e94726a5befca90e38aaf5"],)"
      R"("{069A79F4-44E9-4726-A5BE-FCA90E38AAF5}":["offline","b","069a79f444e94726a5befca90e38aaf5"]})");
  // The two keys collapse into one entry, and the later value, "b", is kept.
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_EQ(tokens.at(kUuid).username, "b");
  EXPECT_EQ(bytes_outcome<UuidMap<Account>>(R"({"nope" : 1})"),
            "UUID parsing failed: invalid character: found `n` at 1 at line 1 column 8");
}

TEST(JsonNumbers, RangesOfTheIntegerKinds) {
  // The exact limits of u32, u64 and i64 are accepted.
  EXPECT_EQ(read_ok<Numbers>(R"({"u32":4294967295,"u64":18446744073709551615,"i64":-9223372036854775808})"),
            (Numbers{4294967295u, 18446744073709551615u, INT64_MIN, 0}));
  // Below INT64_MIN the number falls back to a float, so it is reported as floating point.
  EXPECT_EQ(bytes_outcome<Numbers>(R"({"i64":-9223372036854775809})"),
            "invalid type: floating point `-9223372036854776000.0`, expected i64 at line 1 column 27");
  EXPECT_EQ(bytes_outcome<Numbers>(R"({"u64":-5})"), "invalid value: integer `-5`, expected u64 at line 1 column 9");
  EXPECT_EQ(read_ok<Numbers>(R"({"f64":-12})").f64, -12.0);
  // Underflow reads as 0.0 rather than failing.
  EXPECT_EQ(read_ok<Numbers>(R"({"f64":1e-400})").f64, 0.0);
  EXPECT_EQ(read_ok<Numbers>(R"({"f64":0.1})").f64, 0.1);
  // An integer too large for any integer kind is rounded to the nearest double.
  EXPECT_EQ(read_ok<Numbers>(R"({"f64":123456789012345678901234567890})").f64, 1.2345678901234568e29);
  // Overflow is refused; the position is the last digit.
  EXPECT_EQ(bytes_outcome<Numbers>(R"({"f64":-1e999})"), "number out of range at line 1 column 13");
  EXPECT_EQ(bytes_outcome<Numbers>(R"({"f64":1e99999999999})"), "number out of range at line 1 column 19");
  // A zero mantissa is 0 however large the exponent is.
  EXPECT_EQ(read_ok<Numbers>(R"({"f64":0e99999999999})").f64, 0.0);
}

TEST(JsonNesting, AllowanceOf128AndSkippedValuesUnlimited) {
  auto nested = [](int n) { return std::string(n, '[') + std::string(n, ']'); };
  // 127 nested arrays pass. The 128th bracket fails at column 128.
  EXPECT_EQ(bytes_outcome<Value>(nested(127)), "ok");
  EXPECT_EQ(bytes_outcome<Value>(nested(128)), "recursion limit exceeded at line 1 column 128");
  // The record is the first level: a field holds at most 126 nested arrays.
  EXPECT_EQ(bytes_outcome<Raw>("{\"data\":" + nested(126) + "}"), "ok");
  // Column 135 is the 8 bytes of `{"data":` plus the 127th bracket.
  EXPECT_EQ(bytes_outcome<Raw>("{\"data\":" + nested(127) + "}"), "recursion limit exceeded at line 1 column 135");
  // Undeclared keys are skipped without recursion and without the allowance.
  EXPECT_EQ(bytes_outcome<Settings>("{\"x\":" + nested(500) + "}"), "ok");
  // Skipping does not recurse, so even 100000 levels pass.
  EXPECT_EQ(bytes_outcome<Settings>("{\"x\":" + nested(100000) + "}"), "ok");
  EXPECT_EQ(bytes_outcome<Settings>("{\"x\":" + std::string(100000, '[')),
            "EOF while parsing a list at line 1 column 100005");
  // Skipping still checks syntax: the second "{" at column 7 is not a string key.
  EXPECT_EQ(bytes_outcome<Settings>("{\"x\":" + std::string(100000, '{')), "key must be a string at line 1 column 7");
}

TEST(JsonStrings, EscapesSurrogatesAndUtf8) {
  EXPECT_EQ(read_ok<std::string>(R"("\"\\\/\b\f\n\r\t\u00e9\uD83D\uDE00")"), "\"\\/\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(read_ok<std::string>("\"caf\xC3\xA9 \xE2\x82\xAC\""), "caf\xC3\xA9 \xE2\x82\xAC");
  // A high surrogate must be followed by another escape; the closing quote at column 8 ends the
  // escape too early.
  EXPECT_EQ(bytes_outcome<std::string>(R"("\ud83d")"), "unexpected end of hex escape at line 1 column 8");
  EXPECT_EQ(bytes_outcome<std::string>(R"("\ud83d)"), "EOF while parsing a string at line 1 column 7");
  EXPECT_EQ(bytes_outcome<std::string>(R"("\u00)"), "EOF while parsing a string at line 1 column 5");
  // Bytes input checks UTF-8 (overlong forms and encoded surrogates included); text input does not.
  for (const char* bad : {"\"\xC0\xAF\"", "\"\xED\xA0\x80\"", "\"\xF4\x90\x80\x80\"", "\"\xE2\x82\""}) {
    // Each bad sequence is reported at the closing quote, whose column equals the input's length.
    EXPECT_EQ(bytes_outcome<std::string>(bad), "invalid unicode code point at line 1 column " + std::to_string(std::strlen(bad)));
  }
  EXPECT_EQ(text_outcome<std::string>("\"\xC3\xA9\""), "ok");
  // Text input passes even an invalid byte, because it skips the UTF-8 check.
  EXPECT_EQ(text_outcome<std::string>("\"\xFF\""), "ok");
  // A raw line feed in a string is a control character, and is counted as a new line.
  EXPECT_EQ(bytes_outcome<std::string>("\"a\nb\""),
            "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0");
}

TEST(JsonDocument, EmptyInputByteOrderMarkAndTrailingCharacters) {
  EXPECT_EQ(bytes_outcome<Settings>(""), "EOF while parsing a value at line 1 column 0");
  EXPECT_EQ(bytes_outcome<Settings>("  \n"), "EOF while parsing a value at line 2 column 0");
  // A byte order mark is not skipped.
  EXPECT_EQ(bytes_outcome<Settings>("\xEF\xBB\xBF{}"), "expected value at line 1 column 1");
  EXPECT_EQ(bytes_outcome<Settings>("{}\n\n"), "ok");
  EXPECT_EQ(bytes_outcome<Settings>("{} {}"), "trailing characters at line 1 column 4");
  // The sv literal keeps the NUL byte in the input, and the NUL counts as a trailing character.
  EXPECT_EQ(bytes_outcome<Settings>("{}\0"sv), "trailing characters at line 1 column 3");
}

TEST(JsonRawValues, NumbersKeepTheirFormAndKeysTheirOrder) {
  // The duplicate key "a" keeps its later value, the array.
  auto v = read_ok<Value>(R"({"b":1,"a":-1,"c":1.0,"a":[18446744073709551615,1e2]})");
  const Value::Object& o = *v.if_object();
  std::vector<std::string> keys;
  for (const auto& [k, _] : o) keys.push_back(k);
  // Object keys are iterated in sorted order, not input order.
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(*v.find("b")->if_u64(), 1u);
  // 1.0 stays a float even though its value is integral.
  EXPECT_EQ(*v.find("c")->if_f64(), 1.0);
  const Value::Array& a = *v.find("a")->if_array();
  EXPECT_EQ(*a[0].if_u64(), 18446744073709551615u);
  // An exponent makes a float, so 1e2 is 100.0, not an integer.
  EXPECT_EQ(*a[1].if_f64(), 100.0);
  // Negative integers are read as i64.
  EXPECT_EQ(*read_ok<Value>("-1").if_i64(), -1);
  // Keys are ordered by bytes, so upper case comes before lower case and non-ASCII last.
  auto order = read_ok<Value>("{\"\xC3\xA9\":1,\"b\":2,\"B\":3}");
  EXPECT_EQ(order.if_object()->begin()->first, "B");
  EXPECT_EQ(order.if_object()->rbegin()->first, "\xC3\xA9");
  // An optional raw value takes null as none; a plain one keeps null.
  EXPECT_EQ(read_ok<Raw>(R"({"thumbnail":null})").thumbnail, std::nullopt);
  // A plain raw value keeps null as a null value.
  EXPECT_TRUE(read_ok<Raw>(R"({"data":null,"thumbnail":null})").data.is_null());
}

TEST(JsonRawValues, BindingFromAValueHasNoPositions) {
  // Errors from binding a value carry no position.
  EXPECT_EQ(value_outcome<Account>(R"({"kind":"offline"})"), "missing field `username`");
  // The array form with too many elements uses words of its own here, which the byte reader does
  // not use.
  EXPECT_EQ(value_outcome<Account>(R"(["offline","a","069a79f444e94726a5befca90e38aaf5",5])"),
            "invalid length 4, expected fewer elements in array");
  EXPECT_EQ(value_outcome<Numbers>(R"({"u32":-1})"), "invalid value: integer `-1`, expected u32");
  EXPECT_EQ(value_outcome<Entry>(R"({"type":"file","url":"u"})"), "ok");
  EXPECT_EQ(value_outcome<Argument>(R"({"rules":[],"value":1})"),
            "data did not match any variant of untagged enum Argument");
  JsonError e{"missing field `x`", std::nullopt};
  // With no position, to_string gives the bare message.
  EXPECT_EQ(e.to_string(), "missing field `x`");
  // Converting to a core error adds "invalid data: " and renders the position as a line and column
  // suffix.
  EXPECT_EQ(core_error_display(to_core_error(JsonError{"trailing comma", Position{3, 7}})),
            "invalid data: trailing comma at line 3 column 7");
}

}  // namespace
}  // namespace tess::json::testing
