#pragma once
// SHA-1 as the launcher uses it: streamed (a file is never loaded whole) and written as 40 lower-case
// hexadecimal digits.

#include <filesystem>
#include <string>
#include <string_view>

#include "error/core_error.hpp"

struct evp_md_ctx_st;

namespace tess::net {

class Sha1 {
 public:
  Sha1();
  ~Sha1();
  Sha1(const Sha1&) = delete;
  Sha1& operator=(const Sha1&) = delete;

  void update(std::string_view bytes);
  // The digest of everything fed so far; the hasher starts over afterwards.
  std::string hex_digest();

 private:
  evp_md_ctx_st* ctx_;
};

// Whether two hexadecimal digests are the same: same length, equal ignoring ASCII case.
bool same_digest(std::string_view a, std::string_view b);

// The SHA-1 of the file's content; `Io` naming the file when it cannot be opened or read.
Result<std::string> hash_file(const std::filesystem::path& path);

}  // namespace tess::net
