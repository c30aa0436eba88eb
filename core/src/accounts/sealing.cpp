/*
 * Builds and opens the sealed secrets file. Sealing writes the magic and nonce, then encrypts the
 * plaintext into the rest of the same buffer with the magic as associated data. Opening checks the
 * magic, takes the nonce in place and lets the decryption's tag check reject any changed byte or a
 * wrong key. Each seal expects a new nonce from secrets_nonce.
 */
#include "accounts/sealing.hpp"

#include <sodium.h>

#include <algorithm>

namespace tess::accounts {
namespace {

// 32 bytes: 8 of magic then 24 of nonce; the ciphertext starts at this offset.
constexpr std::size_t kHeaderBytes = kSecretsMagic.size() + kSecretsNonceBytes;

CoreError secrets_error(const char* reason) { return error::Account{std::string("secrets: ") + reason}; }

}  // namespace

Result<SecretsNonce> secrets_nonce() {
  SecretsNonce nonce{};
  if (auto random = system_random(nonce); !random) {
    return fail(error::Account{"secrets: no system randomness: " + random.error()});
  }
  return nonce;
}

Result<std::vector<std::uint8_t>> seal_secrets(std::span<const std::uint8_t> plaintext, const SecretsNonce& nonce,
                                               const DataKey& key) {
  // Ties the file format's fixed sizes to the library's constants, so a mismatch stops the build.
  static_assert(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES == kSecretsNonceBytes);
  static_assert(crypto_aead_xchacha20poly1305_ietf_KEYBYTES == kDataKeyBytes);
  static_assert(crypto_aead_xchacha20poly1305_ietf_ABYTES == kSecretsTagBytes);

  // sodium_init must succeed before libsodium is used; it returns 0 or 1 on success, so only a
  // negative value fails.
  if (sodium_init() < 0) return fail(secrets_error("sealing failed"));
  // A 100-byte plaintext gives 32 + 100 + 16 = 148 bytes.
  std::vector<std::uint8_t> out(kHeaderBytes + plaintext.size() + kSecretsTagBytes);
  std::copy(kSecretsMagic.begin(), kSecretsMagic.end(), out.begin());
  std::copy(nonce.begin(), nonce.end(), out.begin() + kSecretsMagic.size());
  unsigned long long sealed_len = 0;
  if (crypto_aead_xchacha20poly1305_ietf_encrypt(out.data() + kHeaderBytes, &sealed_len, plaintext.data(),
                                                 plaintext.size(), kSecretsMagic.data(), kSecretsMagic.size(),
                                                 nullptr, nonce.data(), key.bytes().data()) != 0 ||
      sealed_len != plaintext.size() + kSecretsTagBytes) {
    return fail(secrets_error("sealing failed"));
  }
  return out;
}

Result<platform::SecretBytes> open_sealed_secrets(std::span<const std::uint8_t> content, const DataKey& key) {
  // The size checks follow file order so the message names the first short part: 20 bytes with the
  // right magic give "truncated nonce".
  if (content.size() < kSecretsMagic.size()) return fail(secrets_error("truncated header"));
  if (!std::equal(kSecretsMagic.begin(), kSecretsMagic.end(), content.begin())) {
    return fail(secrets_error("unknown format"));
  }
  if (content.size() < kHeaderBytes) return fail(secrets_error("truncated nonce"));
  const auto sealed = content.subspan(kHeaderBytes);
  // A body shorter than the tag cannot be authentic; rejecting it here also keeps the plaintext
  // size below from underflowing.
  if (sealed.size() < kSecretsTagBytes || sodium_init() < 0) return fail(secrets_error("authentication failed"));

  platform::SecretBytes plaintext(sealed.size() - kSecretsTagBytes);
  unsigned long long plain_len = 0;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(plaintext.data(), &plain_len, nullptr, sealed.data(),
                                                 sealed.size(), kSecretsMagic.data(), kSecretsMagic.size(),
                                                 content.data() + kSecretsMagic.size(), key.bytes().data()) != 0) {
    return fail(secrets_error("authentication failed"));
  }
  // Trims the buffer to the length the decryption reports.
  plaintext.shrink(static_cast<std::size_t>(plain_len));
  return plaintext;
}

}  // namespace tess::accounts
