/*
 * Produces minisign-format public key and signature files from an Ed25519 key pair made in the
 * constructor. Each file is returned wrapped in one more layer of Base64. A signature file signs
 * the BLAKE2b digest of the content. A second, global signature covers that signature followed by
 * the trusted comment, which binds the comment to the content.
 */
#include "support/release_signer.hpp"

#include <sodium.h>

#include <stdexcept>

#include "support/fake_catalog.hpp"

namespace tess::test {

namespace {

// Copies the raw bytes of a contiguous array into a string for concatenation and Base64.
std::string bytes_of(const auto& array) { return std::string(reinterpret_cast<const char*>(array.data()), array.size()); }

}  // namespace

ReleaseSigner::ReleaseSigner(std::array<std::uint8_t, 8> key_id) : key_id_(key_id) {
  // sodium_init must succeed before a key pair can be generated.
  if (sodium_init() < 0) throw std::runtime_error("libsodium did not initialise");
  crypto_sign_ed25519_keypair(public_key_.data(), secret_key_.data());
}

std::string ReleaseSigner::public_key_setting() const {
  const std::string file =
      "untrusted comment: minisign public key\n" + base64("Ed" + bytes_of(key_id_) + bytes_of(public_key_)) + "\n";
  return base64(file);
}

std::string ReleaseSigner::signature_setting(std::string_view content, std::string_view trusted_comment,
                                             std::string_view shown_comment) const {
  // Hashes to the 64-byte maximum digest; the signature that follows covers this digest, not the
  // content itself, and its file line carries the tag "ED".
  std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
  crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(content.data()),
                     content.size(), nullptr, 0);
  std::array<unsigned char, crypto_sign_BYTES> signature{};
  crypto_sign_detached(signature.data(), nullptr, digest.data(), digest.size(), secret_key_.data());
  // The global signature covers the content signature followed by the trusted comment, so a change
  // to either no longer verifies.
  const std::string bound = bytes_of(signature) + std::string(trusted_comment);
  std::array<unsigned char, crypto_sign_BYTES> global{};
  crypto_sign_detached(global.data(), nullptr, reinterpret_cast<const unsigned char*>(bound.data()), bound.size(),
                       secret_key_.data());
  // The shown comment goes into the file while the global signature still covers the trusted one;
  // this is how a test presents a forged comment.
  const std::string_view shown = shown_comment.empty() ? trusted_comment : shown_comment;
  const std::string file = "untrusted comment: signature from the release service\n" +
                           base64("ED" + bytes_of(key_id_) + bytes_of(signature)) + "\ntrusted comment: " +
                           std::string(shown) + "\n" + base64(bytes_of(global)) + "\n";
  return base64(file);
}

std::string release_comment(std::string_view file_name, std::string_view version) {
  return "timestamp:1767225600\tfile:" + std::string(file_name) + "\tversion:" + std::string(version);
}

}  // namespace tess::test
