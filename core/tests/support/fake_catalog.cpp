#include "support/fake_catalog.hpp"

#include <sodium.h>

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

std::array<unsigned char, 32> CatalogSigner::secret_scalar() const {
  std::array<unsigned char, 32> scalar{};
  crypto_sign_ed25519_sk_to_curve25519(scalar.data(), secret_key_.data());
  return scalar;
}

std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // the terminating NUL
  return out;
}

std::string service_root(const FakeHttpServer& server) { return server.base_url() + "/"; }

void serve_catalog(FakeHttpServer& server, std::string manifest, std::string signature) {
  server.serve("/v1/modes.json", Reply::json(std::move(manifest)));
  server.serve("/v1/modes.json.sig", Reply::ok(std::move(signature)));
}

}  // namespace tess::test
