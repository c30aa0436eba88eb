/*
 * Tests the offline account rules: which usernames are accepted, with one shared error for every
 * refusal, and the UUID each accepted name maps to.
 */
#include "accounts/offline.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tess::accounts {
namespace {

TEST(OfflineName, AcceptsThreeToSixteenAsciiLettersDigitsAndUnderscores) {
  // Each case pairs a name with whether it passes. "A_b_C_1234567890" has 16 characters and
  // passes, while one more digit makes 17 and fails, as does "ab" at 2. The NUL case is built with
  // an explicit length of 5, so the byte after "abc" is really in the name.
  const struct {
    std::string name;
    bool accepted;
  } cases[] = {
      {"abc", true},
      {"A_b_C_1234567890", true},
      {"___", true},
      {"Steve", true},
      {"ab", false},
      {"A_b_C_12345678901", false},
      {"", false},
      {"a b c", false},
      {"ab-c", false},
      {"h\xC3\xA9llo", false},  // an accented letter
      {"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", false},  // Cyrillic
      {std::string("abc\0d", 5), false},
      {"abc.", false},
  };
  // Every rejected name must give the same message and the "account" code, whatever made it fail.
  for (const auto& c : cases) {
    auto result = validate_offline_username(c.name);
    EXPECT_EQ(result.has_value(), c.accepted) << c.name;
    if (!result) {
      EXPECT_EQ(core_error_display(result.error()),
                "account error: username must be 3-16 characters: letters, digits or _");
      EXPECT_STREQ(error_code(result.error()), "account");
    }
  }
}

TEST(OfflineName, UuidIsTheVersion3DigestOfTheNameWithLetterCaseKept) {
  // "Steve" and "steve" expect different UUIDs, so letter case goes into the digest. In every
  // expected value the third group starts with 3.
  const std::pair<std::string, std::string> cases[] = {
      {"Steve", "5627dd98-e6be-3c21-b8a8-e92344183641"},
      {"steve", "53909932-f794-33c0-9329-948045a4c1ce"},
      {"Notch", "b50ad385-829d-3141-a216-7e7d7539ba7f"},
      {"a_B", "3267d443-86f7-3185-9336-54c756a61b50"},
      {"Player_123456789", "c0d79c73-221a-32dc-b983-3cfa4a8a971a"},
      {"xX_Dragon_Xx", "fcfb30dc-c921-3144-b0f3-a3c4cd07d08f"},
  };
  for (const auto& [name, uuid] : cases) EXPECT_EQ(offline_uuid(name).to_string(), uuid) << name;
}

}  // namespace
}  // namespace tess::accounts
