#pragma once
// The network's catalog as tests play it: an Ed25519 key pair made for one test run (the private half
// lives only in memory) that signs manifests, and the routes of the launcher service on the loopback fake.

#include <array>
#include <string>
#include <string_view>

#include "modes/signature.hpp"
#include "support/fake_http.hpp"

namespace tess::test {

class CatalogSigner {
 public:
  CatalogSigner();

  modes::VerifyingKey key() const;
  // The raw 64-byte signature of the manifest's exact bytes.
  std::string sign_raw(std::string_view manifest) const;
  // The signature file's content: standard base64 with padding.
  std::string sign(std::string_view manifest) const;
  // Raw signatures that satisfy the plain verification equation [S]B = R + [k]A for the manifest, yet are
  // not valid signatures in the strict sense: S with the group order added (same point, unreduced scalar),
  // and R the identity, a point of small order, with S = k·a.
  std::string sign_raw_with_unreduced_s(std::string_view manifest) const;
  std::string forge_raw_with_small_order_r(std::string_view manifest) const;

 private:
  std::array<unsigned char, 32> public_key_{};
  std::array<unsigned char, 64> secret_key_{};
};

std::string base64(std::string_view bytes);

// k = SHA-512(R || A || M) mod L, the challenge scalar of the Ed25519 verification equation.
std::array<unsigned char, 32> ed25519_challenge(const unsigned char* r, const modes::VerifyingKey& key,
                                                std::string_view manifest);

// The service root on the fake: "http://127.0.0.1:<port>/".
std::string service_root(const FakeHttpServer& server);
// Serves the manifest at v1/modes.json and its signature beside it at v1/modes.json.sig.
void serve_catalog(FakeHttpServer& server, std::string manifest, std::string signature);

}  // namespace tess::test
