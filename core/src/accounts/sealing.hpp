#pragma once
// The sealed form of secrets.bin: the magic "TESSSEC1", a fresh 24-byte nonce, then the XChaCha20-Poly1305
// ciphertext of the plaintext with its 16-byte tag. The magic is the associated data, so a file of
// another format or version never opens.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "accounts/data_key.hpp"
#include "error/core_error.hpp"
#include "platform/keyring.hpp"

namespace tess::accounts {

inline constexpr std::array<std::uint8_t, 8> kSecretsMagic = {'T', 'E', 'S', 'S', 'S', 'E', 'C', '1'};
inline constexpr std::size_t kSecretsNonceBytes = 24;
inline constexpr std::size_t kSecretsTagBytes = 16;

using SecretsNonce = std::array<std::uint8_t, kSecretsNonceBytes>;

// A fresh nonce from the system random source.
Result<SecretsNonce> secrets_nonce();

// The whole file content: magic, nonce, sealed plaintext.
Result<std::vector<std::uint8_t>> seal_secrets(std::span<const std::uint8_t> plaintext, const SecretsNonce& nonce,
                                               const DataKey& key);

// The plaintext of a file's content, or the Account error "secrets: {reason}" naming the first check that
// failed (header, format, nonce, authentication).
Result<platform::SecretBytes> open_sealed_secrets(std::span<const std::uint8_t> content, const DataKey& key);

}  // namespace tess::accounts
