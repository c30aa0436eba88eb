#include "modes/signature.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstring>

#include "modes/manifests.hpp"
#include "support/fake_catalog.hpp"

namespace tess::modes {
namespace {

using test::base64;
using test::CatalogSigner;
using test::invalid_text;

constexpr std::string_view manifest = R"({"schema":1,"published":7,"modes":[]})";

TEST(ManifestSignature, AcceptsTheSignatureOfTheExactBytes) {
  const CatalogSigner signer;
  const std::string sig = signer.sign(manifest);
  EXPECT_TRUE(verify_manifest_signature(manifest, sig, signer.key()));
  // White space around the text is not part of it, also Unicode's (no-break space, ideographic space).
  EXPECT_TRUE(verify_manifest_signature(manifest, sig + "\n", signer.key()));
  EXPECT_TRUE(verify_manifest_signature(manifest, "\xc2\xa0 " + sig + "\r\n\xe3\x80\x80", signer.key()));
}

TEST(ManifestSignature, RefusesWithTheReasonInItsText) {
  const CatalogSigner signer;
  const CatalogSigner other;
  const std::string raw = signer.sign_raw(manifest);
  const std::string sig = base64(raw);
  std::string tampered(manifest);
  tampered[10] = '2';
  std::string unpadded = sig.substr(0, sig.size() - 2);  // the "==" cut off
  // The character before "==" carries 4 unused bits, zero in the canonical encoding.
  static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string loose_bits = sig;
  loose_bits[85] = alphabet[alphabet.find(sig[85]) | 1];
  const struct {
    std::string_view what;
    std::string_view manifest;
    std::string signature;
    VerifyingKey key;
    std::string_view expected;
  } cases[] = {
      {"tampered manifest", tampered, sig, signer.key(), "does not match"},
      {"trailing newline in the manifest", std::string(manifest) + "\n", sig, signer.key(), "does not match"},
      {"another key", manifest, sig, other.key(), "does not match"},
      {"not UTF-8", manifest, "\xff" + sig, signer.key(), "is not text"},
      {"text inside the signature", manifest, sig.substr(0, 40) + " " + sig.substr(40), signer.key(), "is not base64"},
      {"base64 without padding", manifest, unpadded, signer.key(), "is not base64"},
      {"non-zero unused bits", manifest, loose_bits, signer.key(), "is not base64"},
      {"url-safe alphabet", manifest, "-" + sig.substr(1), signer.key(), "is not base64"},
      {"63 bytes", manifest, base64(raw.substr(0, 63)), signer.key(), "is not 64 bytes"},
      {"65 bytes", manifest, base64(raw + "x"), signer.key(), "is not 64 bytes"},
      {"empty", manifest, "", signer.key(), "is not 64 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = verify_manifest_signature(c.manifest, c.signature, c.key);
    ASSERT_FALSE(r);
    EXPECT_EQ(invalid_text(r.error()), "modes manifest signature " + std::string(c.expected));
  }
}

// A signature made by another signer than the tests' own: test 2 of RFC 8032 (the one-byte message 0x72),
// its key as hexadecimal text and its 64 bytes as 88 characters of padded base64.
TEST(ManifestSignature, EightyEightCharactersDecodeToSixtyFourBytes) {
  const auto key = decode_verifying_key("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
  ASSERT_TRUE(key) << invalid_text(key.error());
  const std::string sig = "kqAJqfDUyrhyDoILX2QlQKKye1QWUD+Ps3YiI+vbadoIWsHkPhWZbkWPNhPQ8R2MOHsurrQwKu6wDSkWErsMAA==";
  ASSERT_EQ(sig.size(), 88u);
  const auto verified = verify_manifest_signature("r", sig, *key);
  EXPECT_TRUE(verified) << invalid_text(verified.error());
  EXPECT_FALSE(verify_manifest_signature("s", sig, *key));
}

// A signature whose R is the identity (a point of small order) and S = k·a satisfies the plain equation
// [S]B = R + [k]A; only the strict form refuses it.
TEST(ManifestSignature, RefusesASmallOrderR) {
  const CatalogSigner signer;
  const std::string raw = signer.forge_raw_with_small_order_r(manifest);
  const auto* bytes = reinterpret_cast<const unsigned char*>(raw.data());
  const auto k = test::ed25519_challenge(bytes, signer.key(), manifest);
  unsigned char sb[32];
  unsigned char ka[32];
  ASSERT_EQ(crypto_scalarmult_ed25519_base_noclamp(sb, bytes + 32), 0);
  ASSERT_EQ(crypto_scalarmult_ed25519_noclamp(ka, k.data(), signer.key().bytes.data()), 0);
  ASSERT_EQ(std::memcmp(sb, ka, 32), 0) << "the forged signature must satisfy the plain equation";

  const auto r = verify_manifest_signature(manifest, base64(raw), signer.key());
  ASSERT_FALSE(r);
  EXPECT_EQ(invalid_text(r.error()), "modes manifest signature does not match");
}

// S + L gives the same point [S]B, so the plain equation still holds; S must be below the group order.
TEST(ManifestSignature, RefusesANonCanonicalS) {
  const CatalogSigner signer;
  const auto r = verify_manifest_signature(manifest, base64(signer.sign_raw_with_unreduced_s(manifest)), signer.key());
  ASSERT_FALSE(r);
  EXPECT_EQ(invalid_text(r.error()), "modes manifest signature does not match");
}

// With the identity as key, R the identity and S = 0 satisfy the plain equation for any message.
TEST(ManifestSignature, RefusesASmallOrderKey) {
  VerifyingKey identity;
  identity.bytes[0] = 1;
  const unsigned char sig[64] = {1};
  const auto r = verify_manifest_signature(manifest, base64({reinterpret_cast<const char*>(sig), 64}), identity);
  ASSERT_FALSE(r);
  EXPECT_EQ(invalid_text(r.error()), "modes manifest signature does not match");
}

TEST(VerifyingKeyText, DecodesSixtyFourHexDigitsOfAValidPoint) {
  const CatalogSigner signer;
  std::string hex(64, '0');
  sodium_bin2hex(hex.data(), hex.size() + 1, signer.key().bytes.data(), 32);
  auto key = decode_verifying_key(hex);
  ASSERT_TRUE(key);
  EXPECT_EQ(*key, signer.key());

  const struct {
    std::string text;
    std::string_view expected;
  } cases[] = {
      {hex.substr(0, 62), "MODES_PUBLIC_KEY is 32 hex bytes"},
      {hex + "00", "MODES_PUBLIC_KEY is 32 hex bytes"},
      {"zz" + hex.substr(2), "MODES_PUBLIC_KEY is 32 hex bytes"},
      {"01" + std::string(62, '0'), "MODES_PUBLIC_KEY is a valid Ed25519 key"},  // the identity: small order
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = decode_verifying_key(c.text);
    ASSERT_FALSE(r);
    EXPECT_EQ(invalid_text(r.error()), c.expected);
  }
  EXPECT_TRUE(modes_public_key()) << "the build's key must decode";
}

}  // namespace
}  // namespace tess::modes
