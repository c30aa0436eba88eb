#include "accounts/offline.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace tess::accounts {
namespace {

bool allowed_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

Status validate_offline_username(std::string_view name) {
  // Only ASCII is accepted, so bytes and characters count alike.
  const bool ok = name.size() >= 3 && name.size() <= 16 && std::all_of(name.begin(), name.end(), allowed_name_char);
  if (!ok) return fail(error::Account{"username must be 3-16 characters: letters, digits or _"});
  return {};
}

json::Uuid offline_uuid(std::string_view name) {
  const std::string input = "OfflinePlayer:" + std::string(name);
  std::array<std::uint8_t, 16> digest{};
  unsigned int len = 0;
  // MD5 of a short in-memory text cannot fail short of memory exhaustion, which ends the process anyway.
  if (EVP_Digest(input.data(), input.size(), digest.data(), &len, EVP_md5(), nullptr) != 1 || len != digest.size()) {
    std::abort();
  }
  digest[6] = static_cast<std::uint8_t>((digest[6] & 0x0f) | 0x30);
  digest[8] = static_cast<std::uint8_t>((digest[8] & 0x3f) | 0x80);
  return json::Uuid(digest);
}

}  // namespace tess::accounts
