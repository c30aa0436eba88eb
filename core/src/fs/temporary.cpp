#include "fs/temporary.hpp"

#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_set>

namespace tess::fs {

namespace {

constexpr std::string_view kSuffix = ".part";
constexpr std::size_t kDigits = 32;

// 32 lower-case hexadecimal digits of a random version-4 UUID.
std::string random_uuid_hex() {
  std::array<unsigned char, 16> b{};
  if (RAND_bytes(b.data(), static_cast<int>(b.size())) != 1) std::abort();  // no system random source
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : b) {
    out += kHex[c >> 4];
    out += kHex[c & 0x0F];
  }
  return out;
}

// The temporary names that writers of this process hold. Downloads and atomic writes of every operation
// use it, so it is necessarily shared by the whole process.
class HeldNames {
 public:
  static HeldNames& process() {
    static HeldNames names;
    return names;
  }

  void hold(const std::string& path) {
    std::lock_guard guard(lock_);
    held_.insert(path);
  }
  void release(const std::string& path) {
    std::lock_guard guard(lock_);
    held_.erase(path);
  }
  // Removes the file unless a writer holds its name; the lock keeps a writer from taking it meanwhile.
  void remove_unless_held(const std::filesystem::path& file) {
    std::lock_guard guard(lock_);
    if (held_.contains(file.native())) return;
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
  }

 private:
  std::mutex lock_;
  std::unordered_set<std::string> held_;
};

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace

TemporaryName::TemporaryName(const std::filesystem::path& target)
    : path_(target.native() + "." + random_uuid_hex() + std::string(kSuffix)) {
  HeldNames::process().hold(path_.native());
}

TemporaryName::~TemporaryName() { HeldNames::process().release(path_.native()); }

bool is_temporary_name(std::string_view file_name) {
  if (!file_name.ends_with(kSuffix)) return false;
  file_name.remove_suffix(kSuffix.size());
  if (file_name.size() < kDigits + 2) return false;  // at least one character of the target's name
  const std::string_view digits = file_name.substr(file_name.size() - kDigits);
  return file_name[file_name.size() - kDigits - 1] == '.' && std::all_of(digits.begin(), digits.end(), is_hex_digit);
}

void remove_stale_temporaries(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (!is_temporary_name(it->path().filename().native())) continue;
    std::error_code type_ec;
    if (std::filesystem::is_directory(it->symlink_status(type_ec))) continue;
    HeldNames::process().remove_unless_held(it->path());
  }
}

}  // namespace tess::fs
