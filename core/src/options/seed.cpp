#include "options/seed.hpp"

#include <array>

#include "fs/data_dir.hpp"
#include "fs/read_file.hpp"
#include "fs/write_atomic.hpp"

namespace tess::options {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr std::string_view kOptionsFileName = "options.txt";

// Each maximal ill-formed part becomes one replacement character (the usual practice of Unicode decoders),
// so a truncated multi-byte sequence costs one character and never swallows the byte after it.
std::string utf8_lossy(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    const auto lead = static_cast<unsigned char>(in[i]);
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead == 0xE0) {
      length = 3, low = 0xA0;
    } else if (lead == 0xED) {
      length = 3, high = 0x9F;
    } else if (lead >= 0xE1 && lead <= 0xEF) {
      length = 3;
    } else if (lead == 0xF0) {
      length = 4, low = 0x90;
    } else if (lead >= 0xF1 && lead <= 0xF3) {
      length = 4;
    } else if (lead == 0xF4) {
      length = 4, high = 0x8F;
    } else {
      out.append(kReplacement);
      ++i;
      continue;
    }
    std::size_t taken = 1;
    while (taken < length && i + taken < in.size()) {
      const auto next = static_cast<unsigned char>(in[i + taken]);
      if (next < low || next > high) break;
      low = 0x80, high = 0xBF;
      ++taken;
    }
    if (taken == length) {
      out.append(in.substr(i, length));
    } else {
      out.append(kReplacement);
    }
    i += taken;
  }
  return out;
}

template <class F>
void for_each_line(std::string_view text, F&& visit) {
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    visit(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

bool is_file(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

Result<std::string> read_text_lossy(const std::filesystem::path& path) {
  auto bytes = fs::read_file(path);
  if (!bytes) return std::unexpected(bytes.error());
  return utf8_lossy(*bytes);
}

bool keep_options_line(std::string_view line) {
  static constexpr std::array<std::string_view, 3> kInstanceOwn{"resourcePacks:", "incompatibleResourcePacks:",
                                                               "lastServer:"};
  for (const auto prefix : kInstanceOwn) {
    if (line.starts_with(prefix)) return false;
  }
  return true;
}

std::string merge_options_text(std::string_view source, std::optional<std::string_view> instance) {
  std::string text;
  for_each_line(source, [&](std::string_view line) {
    if (!keep_options_line(line)) return;
    text.append(line);
    text.push_back('\n');
  });
  // An empty source still gives one line break, as a joined list of no lines followed by "\n".
  if (text.empty()) text.push_back('\n');
  if (instance) {
    for_each_line(*instance, [&](std::string_view line) {
      if (keep_options_line(line)) return;
      text.append(line);
      text.push_back('\n');
    });
  }
  return text;
}

Status write_options_copy(const std::filesystem::path& instance, const std::filesystem::path& source) {
  auto text = read_text_lossy(source);
  if (!text) return std::unexpected(text.error());
  const auto target = instance / kOptionsFileName;
  std::optional<std::string> own;
  if (auto existing = read_text_lossy(target)) own = std::move(*existing);
  return fs::write_atomic(target, merge_options_text(*text, own));
}

Result<bool> seed_instance_options(const launcher::Launcher& launcher, const std::filesystem::path& instance) {
  const auto shared = fs::shared_options_file(launcher.data_dir());
  if (!is_file(shared)) return false;
  if (is_file(instance / kOptionsFileName)) return false;
  if (auto copied = write_options_copy(instance, shared); !copied) return std::unexpected(copied.error());
  return true;
}

}  // namespace tess::options
