#include "self_update/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace tess::self_update {

namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::size_t kHashBytes = crypto_generichash_BYTES_MAX;  // BLAKE2b-512

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::vector<std::uint8_t> bytes(text.size());
  std::size_t length = 0;
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  bytes.resize(length);
  return bytes;
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::optional<std::string> decode_text(std::string_view base64) {
  auto bytes = decode_base64(base64);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

Result<std::array<std::uint8_t, kHashBytes>> blake2b_of_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail(io_error(file, errno));
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, kHashBytes);
  std::vector<char> buffer(1 << 16);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()), got);
  }
  if (in.bad()) return fail(io_error(file, EIO));
  std::array<std::uint8_t, kHashBytes> digest{};
  crypto_generichash_final(&state, digest.data(), digest.size());
  return digest;
}

CoreError signature_error(std::string_view what) { return invalid_data("update signature " + std::string(what)); }

}  // namespace

Result<MinisignKey> decode_minisign_key(std::string_view key_file_base64) {
  if (sodium_init() < 0) return fail(invalid_data("the crypto library cannot start"));
  const auto text = decode_text(key_file_base64);
  if (!text) return fail(invalid_data("the updater's public key is not Base64"));
  const auto lines = lines_of(*text);
  const auto key_line = lines.size() >= 2 ? decode_base64(lines[1]) : std::nullopt;
  if (!key_line || key_line->size() != 42 || (*key_line)[0] != 'E' || (*key_line)[1] != 'd') {
    return fail(invalid_data("the updater's public key is not a minisign Ed25519 key"));
  }
  MinisignKey key;
  std::copy_n(key_line->begin() + 2, key.key_id.size(), key.key_id.begin());
  std::copy_n(key_line->begin() + 10, key.key.size(), key.key.begin());
  return key;
}

Result<MinisignSignature> read_minisign_signature(std::string_view signature_file_base64, const MinisignKey& key) {
  if (sodium_init() < 0) return fail(invalid_data("the crypto library cannot start"));
  const auto text = decode_text(signature_file_base64);
  if (!text) return fail(signature_error("is not Base64"));
  const auto lines = lines_of(*text);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix)) {
    return fail(signature_error("is malformed"));
  }
  const auto signature = decode_base64(lines[1]);
  const auto global = decode_base64(lines[3]);
  if (!signature || signature->size() != 74 || !global || global->size() != crypto_sign_BYTES) {
    return fail(signature_error("is malformed"));
  }
  if ((*signature)[0] != 'E' || (*signature)[1] != 'D') return fail(signature_error("is not of a hashed file"));
  if (!std::equal(key.key_id.begin(), key.key_id.end(), signature->begin() + 2)) {
    return fail(signature_error("was made with another key"));
  }
  MinisignSignature read;
  std::copy_n(signature->begin() + 10, read.file_signature.size(), read.file_signature.begin());
  read.trusted_comment = lines[2].substr(kTrustedPrefix.size());
  std::string bound(reinterpret_cast<const char*>(read.file_signature.data()), read.file_signature.size());
  bound += read.trusted_comment;
  if (crypto_sign_verify_detached(global->data(), reinterpret_cast<const unsigned char*>(bound.data()), bound.size(),
                                  key.key.data()) != 0) {
    return fail(signature_error("has a forged trusted comment"));
  }
  return read;
}

Status verify_minisign(const std::filesystem::path& file, const MinisignSignature& signature, const MinisignKey& key) {
  auto digest = blake2b_of_file(file);
  if (!digest) return fail(digest.error());
  if (crypto_sign_verify_detached(signature.file_signature.data(), digest->data(), digest->size(), key.key.data()) !=
      0) {
    return fail(signature_error("does not match the file"));
  }
  return {};
}

}  // namespace tess::self_update
