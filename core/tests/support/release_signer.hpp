#pragma once
// Signatures of launcher releases as the release service publishes them, for tests: a minisign key pair
// made for one run (the secret half lives only in memory), the Base64 of its public key file (the form of
// the updater's key setting) and the Base64 of signature files over given bytes with a trusted comment.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tess::test {

class ReleaseSigner {
 public:
  explicit ReleaseSigner(std::array<std::uint8_t, 8> key_id = {1, 2, 3, 4, 5, 6, 7, 8});

  std::string public_key_setting() const;

  // The signature file of `content`. `shown_comment` replaces the trusted comment in the file without
  // being signed (a forged comment); empty: the signed one.
  std::string signature_setting(std::string_view content, std::string_view trusted_comment,
                                std::string_view shown_comment = {}) const;

 private:
  std::array<std::uint8_t, 8> key_id_{};
  std::array<unsigned char, 32> public_key_{};
  std::array<unsigned char, 64> secret_key_{};
};

// The trusted comment that the release service signs: "timestamp:<seconds>\tfile:<name>\tversion:<version>".
std::string release_comment(std::string_view file_name, std::string_view version);

}  // namespace tess::test
