/*
 * Tests the sealed secrets format: its byte layout, a fresh nonce per seal, and the order in which
 * opening checks damaged input. The helpers seal text under a new nonce. They turn an open's
 * result into either the plaintext or "error: " plus the displayed error, so each case compares a
 * single string.
 */
#include "accounts/sealing.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tess::accounts {
namespace {

// Builds a data key with every byte set to fill, so two keys differ whenever their fills do.
DataKey key_of(std::uint8_t fill) {
  DataKey key;
  std::fill(key.bytes().begin(), key.bytes().end(), fill);
  return key;
}

std::vector<std::uint8_t> seal(std::string_view text, const DataKey& key) {
  auto nonce = secrets_nonce();
  EXPECT_TRUE(nonce);
  auto sealed = seal_secrets({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, *nonce, key);
  EXPECT_TRUE(sealed);
  return *sealed;
}

std::string opened_text(const std::vector<std::uint8_t>& content, const DataKey& key) {
  auto plain = open_sealed_secrets(content, key);
  if (!plain) return "error: " + core_error_display(plain.error());
  return {reinterpret_cast<const char*>(plain->data()), plain->size()};
}

TEST(Sealing, LayoutIsMagicNonceThenCiphertextWithTag) {
  const std::string plaintext = R"({"a":1})";
  const auto content = seal(plaintext, key_of(7));
  // The layout is 8 magic bytes, a 24-byte nonce, then ciphertext as long as the plaintext, then a
  // 16-byte tag. For the 7-byte plaintext that makes 55 bytes.
  ASSERT_EQ(content.size(), 8 + 24 + plaintext.size() + 16);
  EXPECT_EQ(std::string(content.begin(), content.begin() + 8), "TESSSEC1");
  EXPECT_EQ(opened_text(content, key_of(7)), plaintext);
  // The plaintext's quoted key must not appear anywhere in the sealed bytes.
  EXPECT_EQ(std::string(content.begin(), content.end()).find("\"a\""), std::string::npos);
}

TEST(Sealing, EverySealHasAFreshNonceAndBothOpen) {
  const auto a = seal("{}", key_of(1));
  const auto b = seal("{}", key_of(1));
  EXPECT_NE(a, b);
  // Bytes 8 to 31 hold the nonce. Two seals of the same text under the same key must differ there,
  // and both must still open.
  EXPECT_NE(std::vector(a.begin() + 8, a.begin() + 32), std::vector(b.begin() + 8, b.begin() + 32));
  EXPECT_EQ(opened_text(a, key_of(1)), "{}");
  EXPECT_EQ(opened_text(b, key_of(1)), "{}");
}

TEST(Sealing, DamagedContentIsRefusedByTheFirstCheckThatFails) {
  const auto good = seal(R"({"k":"v"})", key_of(3));
  auto with = [&](auto change) {
    auto copy = good;
    change(copy);
    return copy;
  };
  // The cases follow the order of the checks. Fewer than 8 bytes is a truncated header, a changed
  // magic is an unknown format, and fewer than 32 bytes is a truncated nonce. Anything past that
  // fails authentication, including 47 bytes, which leaves 15 after the header, fewer than the
  // 16-byte tag.
  const struct {
    const char* what;
    std::vector<std::uint8_t> content;
    DataKey key;
    std::string expected;
  } cases[] = {
      {"empty", {}, key_of(3), "error: account error: secrets: truncated header"},
      {"7 bytes", std::vector(good.begin(), good.begin() + 7), key_of(3),
       "error: account error: secrets: truncated header"},
      {"other magic", with([](auto& c) { c[7] = '2'; }), key_of(3), "error: account error: secrets: unknown format"},
      {"31 bytes", std::vector(good.begin(), good.begin() + 31), key_of(3),
       "error: account error: secrets: truncated nonce"},
      {"header only", std::vector(good.begin(), good.begin() + 32), key_of(3),
       "error: account error: secrets: authentication failed"},
      {"shorter than the tag", std::vector(good.begin(), good.begin() + 47), key_of(3),
       "error: account error: secrets: authentication failed"},
      {"nonce byte", with([](auto& c) { c[8] ^= 1; }), key_of(3), "error: account error: secrets: authentication failed"},
      {"ciphertext byte", with([](auto& c) { c[33] ^= 0x80; }), key_of(3),
       "error: account error: secrets: authentication failed"},
      {"tag byte", with([](auto& c) { c.back() ^= 1; }), key_of(3), "error: account error: secrets: authentication failed"},
      {"appended byte", with([](auto& c) { c.push_back(0); }), key_of(3),
       "error: account error: secrets: authentication failed"},
      {"other key", good, key_of(4), "error: account error: secrets: authentication failed"},
  };
  for (const auto& c : cases) EXPECT_EQ(opened_text(c.content, c.key), c.expected) << c.what;
}

}  // namespace
}  // namespace tess::accounts
