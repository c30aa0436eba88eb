/*
 * Checks flatten_chat_component on a table of chat values: it appends text to an existing string,
 * prefers `text` over `translate`, walks `extra` and nested arrays, skips numbers and null inside
 * arrays, and adds nothing for a number, null, boolean or numeric `text`.
 */
#include "routines/chat.hpp"

#include <gtest/gtest.h>

#include "json/json.hpp"

namespace tess::routines {
namespace {

TEST(FlattenChat, Table) {
  const struct {
    const char* json;
    const char* text;
  } cases[] = {
      {R"("plain")", "plain"},
      {R"({"text": "A", "extra": ["B", {"text": "C"}]})", "ABC"},
      {R"({"translate": "pack.description"})", "pack.description"},
      {R"({"text": "T", "translate": "ignored"})", "T"},
      {R"({"text": "", "extra": [{"translate": "k", "extra": "!"}]})", "k!"},
      {R"({"text": ["a", ["b", 1, null]], "extra": {"text": "c"}})", "abc"},
      {R"({"color": "gold", "extra": ["only extra"]})", "only extra"},
      {R"(42)", ""},
      {R"(null)", ""},
      {R"(true)", ""},
      {R"({"text": 5})", ""},
  };
  for (const auto& c : cases) {
    std::expected<json::Value, json::JsonError> v = json::read_bytes<json::Value>(c.json);
    ASSERT_TRUE(v) << c.json;
    // Starting from "> " shows the function appends to `out` rather than replacing it.
    std::string out = "> ";
    flatten_chat_component(*v, out);
    EXPECT_EQ(out, std::string("> ") + c.text) << c.json;
  }
}

}  // namespace
}  // namespace tess::routines
