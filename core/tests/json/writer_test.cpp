// The two written forms, raw values built by hand, and round trips through the reader.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "json/support.hpp"

namespace tess::json::testing {
namespace {

// Parsed from undashed uppercase hex, yet every expectation below shows it dashed and lowercase.
const Uuid kUuid = *Uuid::parse("069A79F444E94726A5BEFCA90E38AAF5");

TEST(JsonPretty, TwoSpacesDeclaredOrderNoTrailingLineFeed) {
  Settings s;
  // Inserted before "build" but written after it, because the map writes in key order.
  s.per_mode["pvp"] = ModeSettings{2048};
  s.per_mode["build"] = ModeSettings{};
  EXPECT_EQ(write_pretty(s),
            "{\n"
            "  \"memoryAuto\": true,\n"
            "  \"maxMemoryMb\": 4096,\n"
            "  \"perMode\": {\n"
            "    \"build\": {\n"
            "      \"maxMemoryMb\": null\n"
            "    },\n"
            "    \"pvp\": {\n"
            "      \"maxMemoryMb\": 2048\n"
            "    }\n"
            "  },\n"
            "  \"modeOrder\": [],\n"
            "  \"launchAtLogin\": true\n"
            "}");
  EXPECT_EQ(write_pretty(AccountsFile{kUuid, {Account{Kind::Offline, "Steve", kUuid}}}),
            "{\n"
            "  \"active\": \"069a79f4-44e9-4726-a5be-fca90e38aaf5\",\n"
            "  \"accounts\": [\n"
            "    {\n"
            "      \"kind\": \"offline\",\n"
            "      \"username\": \"Steve\",\n"
            "      \"uuid\": \"069a79f4-44e9-4726-a5be-fca90e38aaf5\"\n"
            "    }\n"
            "  ]\n"
            "}");
  // An empty array stays [] on one line, while a non-empty one puts each element on its own
  // indented line.
  EXPECT_EQ(write_pretty(std::vector<std::vector<int64_t>>{{}, {1}}), "[\n  [],\n  [\n    1\n  ]\n]");
  EXPECT_EQ(write_pretty(Value(Value::Object{})), "{}");
  EXPECT_EQ(write_pretty(Value("x")), "\"x\"");
}

TEST(JsonCompact, NoWhitespaceAndNonesAsTheFieldSays) {
  EXPECT_EQ(write_compact(AccountsFile{std::nullopt, {}}), R"({"active":null,"accounts":[]})");
  EXPECT_EQ(write_compact(Payload{"p", std::nullopt, std::nullopt}), R"({"id":"p","count":null})");
  EXPECT_EQ(write_compact(Payload{"p", "n", 3}), R"({"id":"p","note":"n","count":3})");
  // Enumerators are written as their UnitEnum strings.
  EXPECT_EQ(write_compact(std::vector<Kind>{Kind::Microsoft, Kind::Offline}), R"(["microsoft","offline"])");
  Lists l;
  l.flags = {{"b", true}, {"a", false}, {"c", true}};
  l.owners = {{kUuid, "x"}};
  EXPECT_EQ(write_compact(l),
            R"({"items":[],"nested":[],"flags":{"a":false,"b":true,"c":true},)"
            R"("owners":{"069a79f4-44e9-4726-a5be-fca90e38aaf5":"x"}})");
}

TEST(JsonWriters, StringEscapes) {
  EXPECT_EQ(write_compact(std::string("q\"b\\s/\b\f\n\r\t\x01\x1f\x7f\xC3\xA9")),
            "\"q\\\"b\\\\s/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\xC3\xA9\"");
}

TEST(JsonWriters, NumberTexts) {
  struct Case {
    double value;
    const char* text;
  };
  // Integral doubles keep ".0", -0.0 keeps its sign, and plain decimals cover 0.00001 through
  // 1e15, so 1e-6 and 1e16 switch to exponent form; NaN and infinity become null.
  for (const Case& c : {Case{1.0, "1.0"}, Case{-0.0, "-0.0"}, Case{0.1, "0.1"}, Case{1.5e-7, "1.5e-7"},
                        Case{0.0001, "0.0001"}, Case{0.00001, "0.00001"}, Case{0.000001, "1e-6"}, Case{1e15, "1000000000000000.0"},
                        Case{1e16, "1e16"}, Case{1.2345e16, "1.2345e16"}, Case{123456.789, "123456.789"},
                        Case{1e300, "1e300"}, Case{-2.5e-300, "-2.5e-300"}, Case{NAN, "null"},
                        Case{INFINITY, "null"}}) {
    EXPECT_EQ(write_compact(c.value), c.text);
  }
  // A float is written in its own shortest form, 1.1, and not as the widened double.
  EXPECT_EQ(write_compact(1.1f), "1.1");
  EXPECT_EQ(write_compact(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
  EXPECT_EQ(write_compact(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
}

TEST(JsonWriters, RoundTripsOfBothForms) {
  Settings s;
  s.memory_auto = false;
  s.per_mode["a"] = ModeSettings{1024};
  s.mode_order = {"b", "a", "\xC3\xA9t\xC3\xA9 \"quoted\""};
  Lists l;
  l.items = {0, 4294967295u};
  l.nested = {{}, {1, 2}};
  l.flags = {{"x", true}};
  l.owners = {{kUuid, "owner"}};
  Fixed f{{"#fff", "#000"}, 1.25f};
  std::vector<Entry> entries{{Directory{}}, {File{"u", true}}, {Link{"t"}}};
  std::vector<Argument> args{{"-Xmx"}, {Conditional{{"r"}, ArgValue{std::vector<std::string>{"a"}}}}};
  // Every value must read back equal from both forms.
  for (bool pretty : {true, false}) {
    auto write = [&](const auto& x) { return pretty ? write_pretty(x) : write_compact(x); };
    EXPECT_EQ(read_ok<Settings>(write(s)), s);
    EXPECT_EQ(read_ok<Lists>(write(l)), l);
    EXPECT_EQ(read_ok<Fixed>(write(f)), f);
    EXPECT_EQ(read_ok<std::vector<Entry>>(write(entries)), entries);
    EXPECT_EQ(read_ok<std::vector<Argument>>(write(args)), args);
    const std::string text = write(s);
    // The document ends at the brace, with no trailing line feed.
    EXPECT_EQ(text.back(), '}');
    // Reading into a Value and writing it again must match writing to_value of the record
    // directly.
    EXPECT_EQ(write(read_ok<Value>(text)), pretty ? write_pretty(to_value(s)) : write_compact(to_value(s)));
  }
  const std::string doc = R"({"a":[1,-2,3.5,"x\n",true,null,{}],"b":{"c":[]},"d":1e300})";
  // Byte-for-byte identity holds here only because the keys are already sorted and each number is
  // in its canonical text.
  EXPECT_EQ(write_compact(read_ok<Value>(doc)), doc);
}

TEST(JsonValues, BuiltByHand) {
  Value v = Value::object({{"id", "pvp"}, {"players", 12}, {"open", true}});
  // Indexing a missing key creates it, and push_back then makes it an array.
  v["tags"].push_back("a");
  v["tags"].push_back(Value::array({1, -1, 2.5}));
  v["nested"]["deep"] = nullptr;
  EXPECT_EQ(write_compact(v),
            R"({"id":"pvp","nested":{"deep":null},"open":true,"players":12,"tags":["a",[1,-1,2.5]]})");
  // A non-negative integer literal is stored as U64, while -3 is stored as I64.
  EXPECT_EQ(v.find("players")->type(), Value::Type::U64);
  EXPECT_EQ(v.find("missing"), nullptr);
  EXPECT_EQ(Value(-3).type(), Value::Type::I64);
  EXPECT_EQ(Value(3u), Value(std::uint64_t{3}));
  // Numbers compare by type as well as value, so 1 and 1.0 differ, while 3u equals a uint64 3.
  EXPECT_NE(Value(1), Value(1.0));
  // With a duplicate key, the later entry wins.
  EXPECT_EQ(Value::object({{"a", 1}, {"a", 2}}), Value::object({{"a", 2}}));
  // Records become objects ordered by key; an optional none becomes null unless left out.
  EXPECT_EQ(to_value(Payload{"p", std::nullopt, 7}), Value::object({{"id", "p"}, {"count", 7}}));
  // NaN converts to a default Value, matching the null that is written for NaN.
  EXPECT_EQ(to_value(NAN), Value());
}

}  // namespace
}  // namespace tess::json::testing

namespace tess::json::testing {
namespace {

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  // Reads the whole file as bytes, with no newline translation.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every real document of the web services reads as a raw value, and both written forms read back the same.
TEST(JsonRealDocuments, RawValuesRoundTrip) {
  int seen = 0;
  // Walks the fixtures tree recursively, and only .json files count.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(TESS_FIXTURES_DIR)) {
    if (entry.path().extension() != ".json") continue;
    ++seen;
    const auto value = read_bytes<Value>(slurp(entry.path()));
    ASSERT_TRUE(value) << entry.path() << ": " << value.error().to_string();
    for (const std::string& text : {write_compact(*value), write_pretty(*value)}) {
      auto again = read_bytes<Value>(text);
      ASSERT_TRUE(again) << entry.path();
      EXPECT_EQ(*again, *value) << entry.path();
    }
  }
  // Fails if no fixture was found, so an empty directory cannot pass silently.
  EXPECT_GT(seen, 0);
}

}  // namespace
}  // namespace tess::json::testing
