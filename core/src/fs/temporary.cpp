#include "fs/temporary.hpp"

#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>

#include "platform/files.hpp"
#include "platform/process.hpp"

namespace tess::fs {

namespace {

constexpr std::string_view kSuffix = ".part";
constexpr std::string_view kMark = "tess-";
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

// The process that writes a temporary file: its id, and its start time, which tells it from a later
// process given the same id.
struct Writer {
  std::uint32_t pid = 0;
  std::uint64_t start_time = 0;

  bool operator==(const Writer&) const = default;
};

// Read anew for every name: a child forked from the launcher is a writer of its own.
Writer this_writer() {
  const std::uint32_t pid = platform::own_process_id();
  return {pid, platform::process_start_time(pid).value_or(0)};
}

bool writer_has_ended(const Writer& writer) { return platform::process_start_time(writer.pid) != writer.start_time; }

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

// Reads the decimal number at the start of `text`, which a '-' must follow, and takes both off `text`.
template <class Number> std::optional<Number> take_number(std::string_view& text) {
  Number n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc{} || end == text.data() || end == text.data() + text.size() || *end != '-') return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()) + 1);
  return n;
}

// The writer that a temporary file's name names; none when the name is not of that form.
std::optional<Writer> writer_of(std::string_view file_name) {
  if (!file_name.ends_with(kSuffix)) return std::nullopt;
  file_name.remove_suffix(kSuffix.size());
  const auto dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;  // at least one character of the target
  std::string_view mark = file_name.substr(dot + 1);
  if (!mark.starts_with(kMark)) return std::nullopt;
  mark.remove_prefix(kMark.size());
  const auto pid = take_number<std::uint32_t>(mark);
  const auto start_time = pid ? take_number<std::uint64_t>(mark) : std::nullopt;
  if (!start_time || mark.size() != kDigits || !std::all_of(mark.begin(), mark.end(), is_hex_digit)) {
    return std::nullopt;
  }
  return Writer{*pid, *start_time};
}

}  // namespace

TemporaryName::TemporaryName(const std::filesystem::path& target) {
  const Writer writer = this_writer();
  path_ = target.native() + "." + std::string(kMark) + std::to_string(writer.pid) + "-" +
          std::to_string(writer.start_time) + "-" + random_uuid_hex() + std::string(kSuffix);
  HeldNames::process().hold(path_.native());
}

TemporaryName::~TemporaryName() { HeldNames::process().release(path_.native()); }

bool is_temporary_name(std::string_view file_name) { return writer_of(file_name).has_value(); }

void remove_stale_temporaries(const std::filesystem::path& folder) {
  if (!platform::owned_by_this_user(folder)) return;
  const Writer self = this_writer();
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const auto writer = writer_of(it->path().filename().native());
    if (!writer) continue;
    std::error_code type_ec;
    if (!std::filesystem::is_regular_file(it->symlink_status(type_ec)) || type_ec) continue;
    if (*writer == self) {
      HeldNames::process().remove_unless_held(it->path());
    } else if (writer_has_ended(*writer)) {
      std::error_code ignored;
      std::filesystem::remove(it->path(), ignored);
    }
  }
}

}  // namespace tess::fs
