#pragma once
// Trust in a mode catalog: the Ed25519 key that verifies it and the check of a manifest's detached
// signature. Verification is the strict form (small-order points and non-canonical scalars refused).

#include <array>
#include <cstdint>
#include <string_view>

#include "error/core_error.hpp"

namespace tess::modes {

struct VerifyingKey {
  std::array<std::uint8_t, 32> bytes{};
  friend bool operator==(const VerifyingKey&, const VerifyingKey&) = default;
};

// A key written as 64 hexadecimal digits. InvalidData "MODES_PUBLIC_KEY is 32 hex bytes" or
// "MODES_PUBLIC_KEY is a valid Ed25519 key".
Result<VerifyingKey> decode_verifying_key(std::string_view hex);

// The key this build trusts (a build setting).
Result<VerifyingKey> modes_public_key();

// Checks `signature` (base64 text of a 64-byte signature) over the manifest's exact bytes.
// InvalidData "modes manifest signature is not text|is not base64|is not 64 bytes|does not match".
Status verify_manifest_signature(std::string_view manifest, std::string_view signature, const VerifyingKey& key);

}  // namespace tess::modes
