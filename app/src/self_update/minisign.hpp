#pragma once
// Signatures of the launcher's own releases, in the minisign format: a public key file (an untrusted comment
// line, then the Base64 of "Ed", the 8-byte key id and the 32-byte Ed25519 key) and a signature file (an
// untrusted comment, the Base64 of "ED", the key id and the Ed25519 signature of the file's BLAKE2b-512 hash,
// a trusted comment, and a second signature that binds that comment to the first one).

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "error/core_error.hpp"

namespace tess::self_update {

struct MinisignKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// The key as the build setting holds it: the Base64 text of the whole public key file.
Result<MinisignKey> decode_minisign_key(std::string_view key_file_base64);

// A signature file, read: the signature of the file's hash, and the trusted comment that the key binds to it.
struct MinisignSignature {
  std::array<std::uint8_t, 64> file_signature{};
  std::string trusted_comment;
};

// Reads the signature file's text (as the release description carries it: Base64 of the whole file) and
// checks that it was made with `key` and that its trusted comment is the one the key signed, all of which
// holds before the file is at hand. `InvalidData` naming what is wrong.
Result<MinisignSignature> read_minisign_signature(std::string_view signature_file_base64, const MinisignKey& key);

// Checks the file against the signature. `InvalidData` when it does not match; `Io` when the file cannot be
// read.
Status verify_minisign(const std::filesystem::path& file, const MinisignSignature& signature, const MinisignKey& key);

}  // namespace tess::self_update
