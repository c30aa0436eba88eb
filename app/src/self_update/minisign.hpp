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

// Checks the file against the signature file's text (as the release description carries it: Base64 of the
// whole file) and gives the trusted comment, which the signature binds to the file. `InvalidData` naming
// what is wrong; `Io` when the file cannot be read.
Result<std::string> verify_minisign(const std::filesystem::path& file, std::string_view signature_file_base64,
                                    const MinisignKey& key);

}  // namespace tess::self_update
