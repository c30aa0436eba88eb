#pragma once
// The network's catalog as tests play it: an Ed25519 key pair made for one test run (the private half
// lives only in memory) that signs manifests, and the routes of the launcher service on the loopback fake.

#include <array>
#include <string>
#include <string_view>

#include "modes/signature.hpp"

namespace tess::test {

class CatalogSigner {
 public:
  CatalogSigner();

  modes::VerifyingKey key() const;
  // The raw 64-byte signature of the manifest's exact bytes.
  std::string sign_raw(std::string_view manifest) const;
  // The signature file's content: standard base64 with padding.
  std::string sign(std::string_view manifest) const;
  // The clamped secret scalar, for tests that build signatures by hand.
  std::array<unsigned char, 32> secret_scalar() const;

 private:
  std::array<unsigned char, 32> public_key_{};
  std::array<unsigned char, 64> secret_key_{};
};

std::string base64(std::string_view bytes);

}  // namespace tess::test
