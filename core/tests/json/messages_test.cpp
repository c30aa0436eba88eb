// Every message of the reader with its exact position, as the reference reader gives them.
#include <gtest/gtest.h>

#include "json/support.hpp"

namespace tess::json::testing {
namespace {

// One table row: the outcome function to run, the input, and the outcome text it must give.
struct Case {
  // Each row picks one instantiation of bytes_outcome, so the row's type decides what the input is
  // bound to.
  std::string (*read)(std::string_view);
  // The input is kept as a string, so rows can hold raw bytes such as a byte order mark or an
  // invalid UTF-8 byte.
  std::string input;
  // Either "ok" or the whole message with its "at line L column C" suffix; the comparison is on
  // the exact text.
  std::string expected;
  // gtest prints parameters with PrintTo; only the first 60 characters are shown, so the deep
  // nesting row does not flood the output.
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.input.substr(0, 60); }
};

// Builds n opening and then n closing brackets. deep(128) is 256 characters, and the failure is
// reported at column 128, the bracket that passes the limit.
std::string deep(int n) { return std::string(n, '[') + std::string(n, ']'); }

// Parameterized by Case, so each table row runs as its own test.
class Messages : public ::testing::TestWithParam<Case> {};

// Every row, syntax and binding alike, goes through this single comparison.
TEST_P(Messages, ExactTextAndPosition) {
  const Case& c = GetParam();
  // The input is repeated in the failure message because PrintTo shortens it.
  EXPECT_EQ(c.read(c.input), c.expected) << "input: " << c.input;
}

using Strings = std::vector<std::string>;
using Entries = std::vector<Entry>;
using Arguments = std::vector<Argument>;

INSTANTIATE_TEST_SUITE_P(
    Table, Messages,
    ::testing::Values(
        // Syntax.
        Case{&bytes_outcome<Strings>, R"(["a")", "EOF while parsing a list at line 1 column 4"},
        Case{&bytes_outcome<Strings>, "[", "EOF while parsing a list at line 1 column 1"},
        Case{&bytes_outcome<Account>, R"({"kind":"offline")", "EOF while parsing an object at line 1 column 17"},
        Case{&bytes_outcome<Strings>, R"(["a)", "EOF while parsing a string at line 1 column 3"},
        Case{&bytes_outcome<Value>, "", "EOF while parsing a value at line 1 column 0"},
        Case{&bytes_outcome<Value>, " \n\t\r ", "EOF while parsing a value at line 2 column 3"},
        Case{&bytes_outcome<std::uint32_t>, "tru", "EOF while parsing a value at line 1 column 3"},
        Case{&bytes_outcome<Account>, R"({"kind" "offline"})", "expected `:` at line 1 column 9"},
        Case{&bytes_outcome<Strings>, R"(["a" "b"])", "expected `,` or `]` at line 1 column 6"},
        Case{&bytes_outcome<Account>, R"({"kind":"offline" "username":"x"})",
             "expected `,` or `}` at line 1 column 19"},
        Case{&bytes_outcome<Value>, "nulL", "expected ident at line 1 column 4"},
        Case{&bytes_outcome<Value>, "\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        Case{&bytes_outcome<Value>, "+1", "expected value at line 1 column 1"},
        Case{&bytes_outcome<Strings>, R"(["\x"])", "invalid escape at line 1 column 4"},
        Case{&bytes_outcome<Strings>, R"(["\u12G4"])", "invalid escape at line 1 column 7"},
        Case{&bytes_outcome<std::uint32_t>, "01", "invalid number at line 1 column 2"},
        Case{&bytes_outcome<Value>, "1.x", "invalid number at line 1 column 3"},
        Case{&bytes_outcome<Value>, "-", "EOF while parsing a value at line 1 column 1"},
        Case{&bytes_outcome<Value>, "1e+", "EOF while parsing a value at line 1 column 3"},
        Case{&bytes_outcome<Numbers>, R"({"f64":1e309})", "number out of range at line 1 column 12"},
        Case{&bytes_outcome<Strings>, "[\"\xFF\"]", "invalid unicode code point at line 1 column 4"},
        Case{&bytes_outcome<Strings>, "[\"a\x01\"]",
             "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 4"},
        Case{&bytes_outcome<Account>, "{1:2}", "key must be a string at line 1 column 2"},
        Case{&bytes_outcome<Strings>, R"(["\udc00"])", "lone leading surrogate in hex escape at line 1 column 8"},
        Case{&bytes_outcome<Strings>, R"(["\ud800\u0041"])",
             "lone leading surrogate in hex escape at line 1 column 14"},
        Case{&bytes_outcome<Strings>, R"(["\ud800x"])", "unexpected end of hex escape at line 1 column 9"},
        Case{&bytes_outcome<Lists>, R"({"items":[1,]})", "trailing comma at line 1 column 13"},
        Case{&bytes_outcome<Value>, R"({"a":1,})", "trailing comma at line 1 column 8"},
        Case{&bytes_outcome<Value>, R"({"a":1} x)", "trailing characters at line 1 column 9"},
        Case{&bytes_outcome<Value>, deep(128), "recursion limit exceeded at line 1 column 128"},
        // Binding.
        Case{&bytes_outcome<Account>, "{}", "missing field `kind` at line 1 column 2"},
        Case{&bytes_outcome<Account>, "{\n  \"Kind\": \"offline\"\n}", "missing field `kind` at line 3 column 1"},
        Case{&bytes_outcome<Account>, R"({"kind":"offline","kind":"offline"})",
             "duplicate field `kind` at line 1 column 24"},
        Case{&bytes_outcome<Account>, R"(["offline","a"])",
             "invalid length 2, expected struct Account with 3 elements at line 1 column 15"},
        Case{&bytes_outcome<Invite>, "[]", "invalid length 0, expected struct Invite with 1 element at line 1 column 2"},
        Case{&bytes_outcome<Numbers>, R"({"u32":"5"})", "invalid type: string \"5\", expected u32 at line 1 column 10"},
        Case{&bytes_outcome<Numbers>, R"({"u32":4294967296})",
             "invalid value: integer `4294967296`, expected u32 at line 1 column 17"},
        Case{&bytes_outcome<Kind>, R"("Microsoft")",
             "unknown variant `Microsoft`, expected `offline` or `microsoft` at line 1 column 11"},
        Case{&bytes_outcome<Entry>, R"({"type":"socket"})",
             "unknown variant `socket`, expected one of `directory`, `file`, `link` at line 1 column 16"},
        Case{&bytes_outcome<Arguments>, "[5]",
             "data did not match any variant of untagged enum Argument at line 1 column 3"},
        Case{&bytes_outcome<Account>, R"({"kind":"offline","username":"a","uuid":"abc"})",
             "UUID parsing failed: invalid length: found 3 at line 1 column 45"}));

// "invalid type" names what it found; the position is the last byte taken of it.
INSTANTIATE_TEST_SUITE_P(
    WhatWasFound, Messages,
    ::testing::Values(
        Case{&bytes_outcome<Numbers>, R"({"u32":null})", "invalid type: null, expected u32 at line 1 column 11"},
        Case{&bytes_outcome<Numbers>, R"({"u32":true})",
             "invalid type: boolean `true`, expected u32 at line 1 column 11"},
        Case{&bytes_outcome<Numbers>, R"({"u32":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 9"},
        Case{&bytes_outcome<Numbers>, R"({"u32":5.0})",
             "invalid type: floating point `5.0`, expected u32 at line 1 column 10"},
        Case{&bytes_outcome<Numbers>, R"({"u32":-0})",
             "invalid type: floating point `-0.0`, expected u32 at line 1 column 9"},
        Case{&bytes_outcome<Numbers>, R"({"u32":0.0000001})",
             "invalid type: floating point `0.0000001`, expected u32 at line 1 column 16"},
        Case{&bytes_outcome<Numbers>, R"({"u32":1e21})",
             "invalid type: floating point `1000000000000000000000.0`, expected u32 at line 1 column 11"},
        Case{&bytes_outcome<Numbers>, R"({"u64":18446744073709551616})",
             "invalid type: floating point `18446744073709552000.0`, expected u64 at line 1 column 27"},
        Case{&bytes_outcome<Numbers>, R"({"i64":9223372036854775808})",
             "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 26"},
        Case{&bytes_outcome<Numbers>, R"({"u32":[1]})", "invalid type: sequence, expected u32 at line 1 column 7"},
        Case{&bytes_outcome<Numbers>, R"({"u32":{"a":1}})", "invalid type: map, expected u32 at line 1 column 7"},
        Case{&bytes_outcome<Numbers>, R"({"i64":"a\n\"b\u0001\u00e9\u200b"})",
             "invalid type: string \"a\\n\\\"b\\u{1}\xC3\xA9\\u{200b}\", expected i64 at line 1 column 33"},
        Case{&bytes_outcome<Account>, R"({"kind":"offline","username":null})",
             "invalid type: null, expected a string at line 1 column 33"},
        Case{&bytes_outcome<Entry>, R"("file")",
             "invalid type: string \"file\", expected internally tagged enum Entry at line 1 column 6"}));

}  // namespace
}  // namespace tess::json::testing
