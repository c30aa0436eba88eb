#include "modes/signature.hpp"

#include <sodium.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "json/detail/utf8.hpp"

namespace tess::modes {
namespace {

constexpr std::size_t signature_size = crypto_sign_ed25519_BYTES;

// Unicode's White_Space property.
bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
         c == 0x3000;
}

// The text with white space removed at both ends; none when it is not UTF-8.
std::optional<std::string_view> trimmed_text(std::string_view s) {
  if (!json::detail::valid_utf8(s)) return std::nullopt;
  std::size_t begin = s.size();
  std::size_t end = 0;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t at = i;
    if (!is_unicode_space(json::detail::next_code_point(s, i))) {
      if (begin == s.size()) begin = at;
      end = i;
    }
  }
  if (begin == s.size()) return s.substr(0, 0);
  return s.substr(begin, end - begin);
}

CoreError signature_error(std::string_view what) {
  return invalid_data(std::string("modes manifest signature ") + std::string(what));
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Result<VerifyingKey> decode_verifying_key(std::string_view hex) {
  VerifyingKey key;
  if (hex.size() != 2 * key.bytes.size()) return fail(invalid_data("MODES_PUBLIC_KEY is 32 hex bytes"));
  for (std::size_t i = 0; i < key.bytes.size(); ++i) {
    const int hi = hex_digit(hex[2 * i]);
    const int lo = hex_digit(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return fail(invalid_data("MODES_PUBLIC_KEY is 32 hex bytes"));
    key.bytes[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  if (sodium_init() < 0 || crypto_core_ed25519_is_valid_point(key.bytes.data()) != 1) {
    return fail(invalid_data("MODES_PUBLIC_KEY is a valid Ed25519 key"));
  }
  return key;
}

Result<VerifyingKey> modes_public_key() {
#ifdef TESS_TEST_HOOKS
  // Lets end-to-end runs of the launcher trust a catalog signed by a key made for the test.
  if (const char* test_key = std::getenv("TESS_TEST_MODES_PUBLIC_KEY"); test_key && *test_key) {
    return decode_verifying_key(test_key);
  }
#endif
  return decode_verifying_key(TESS_MODES_PUBLIC_KEY);
}

Status verify_manifest_signature(std::string_view manifest, std::string_view signature,
                                 const VerifyingKey& key) {
  const auto text = trimmed_text(signature);
  if (!text) return fail(signature_error("is not text"));

  // Decoding refuses missing or wrong padding and non-zero unused bits: only the canonical form passes.
  std::vector<unsigned char> decoded(text->size() / 4 * 3 + 3);
  std::size_t decoded_size = 0;
  if (sodium_base642bin(decoded.data(), decoded.size(), text->data(), text->size(), nullptr, &decoded_size,
                        nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return fail(signature_error("is not base64"));
  }
  if (decoded_size != signature_size) return fail(signature_error("is not 64 bytes"));

  // libsodium's verification is the strict one: it refuses a small-order R or key and a non-canonical S.
  if (sodium_init() < 0 ||
      crypto_sign_ed25519_verify_detached(decoded.data(), reinterpret_cast<const unsigned char*>(manifest.data()),
                                          manifest.size(), key.bytes.data()) != 0) {
    return fail(signature_error("does not match"));
  }
  return {};
}

}  // namespace tess::modes
