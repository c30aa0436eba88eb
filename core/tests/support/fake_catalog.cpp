#include "support/fake_catalog.hpp"

#include <sodium.h>

#include <cstddef>
#include <cstring>
#include <stdexcept>

namespace tess::test {

CatalogSigner::CatalogSigner() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium did not initialise");
  crypto_sign_ed25519_keypair(public_key_.data(), secret_key_.data());
}

modes::VerifyingKey CatalogSigner::key() const {
  modes::VerifyingKey key;
  std::memcpy(key.bytes.data(), public_key_.data(), key.bytes.size());
  return key;
}

std::string CatalogSigner::sign_raw(std::string_view manifest) const {
  std::string sig(crypto_sign_ed25519_BYTES, '\0');
  crypto_sign_ed25519_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                               reinterpret_cast<const unsigned char*>(manifest.data()), manifest.size(),
                               secret_key_.data());
  return sig;
}

std::string CatalogSigner::sign(std::string_view manifest) const { return base64(sign_raw(manifest)); }

std::string CatalogSigner::sign_raw_with_unreduced_s(std::string_view manifest) const {
  static constexpr unsigned char order[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                              0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                                              0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};
  std::string raw = sign_raw(manifest);
  unsigned carry = 0;
  for (std::size_t i = 0; i < 32; ++i) {
    const unsigned sum = static_cast<unsigned char>(raw[32 + i]) + order[i] + carry;
    raw[32 + i] = static_cast<char>(sum & 0xff);
    carry = sum >> 8;
  }
  // A signature's S is below the order, far from 2^256, so the sum always fits.
  return raw;
}

std::string CatalogSigner::forge_raw_with_small_order_r(std::string_view manifest) const {
  unsigned char sig[64] = {1};  // R: the identity point's encoding
  const auto k = ed25519_challenge(sig, key(), manifest);
  // a: the clamped secret scalar, reduced.
  unsigned char a[64] = {};
  crypto_sign_ed25519_sk_to_curve25519(a, secret_key_.data());
  unsigned char a_reduced[32];
  crypto_core_ed25519_scalar_reduce(a_reduced, a);
  crypto_core_ed25519_scalar_mul(sig + 32, k.data(), a_reduced);
  return {reinterpret_cast<const char*>(sig), sizeof sig};
}

std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // the terminating NUL
  return out;
}

std::array<unsigned char, 32> ed25519_challenge(const unsigned char* r, const modes::VerifyingKey& key,
                                                std::string_view manifest) {
  crypto_hash_sha512_state st;
  crypto_hash_sha512_init(&st);
  crypto_hash_sha512_update(&st, r, 32);
  crypto_hash_sha512_update(&st, key.bytes.data(), 32);
  crypto_hash_sha512_update(&st, reinterpret_cast<const unsigned char*>(manifest.data()), manifest.size());
  unsigned char h[64];
  crypto_hash_sha512_final(&st, h);
  std::array<unsigned char, 32> k{};
  crypto_core_ed25519_scalar_reduce(k.data(), h);
  return k;
}

std::string service_root(const FakeHttpServer& server) { return server.base_url() + "/"; }

void serve_catalog(FakeHttpServer& server, std::string manifest, std::string signature) {
  server.serve("/v1/modes.json", Reply::json(std::move(manifest)));
  server.serve("/v1/modes.json.sig", Reply::ok(std::move(signature)));
}

}  // namespace tess::test
