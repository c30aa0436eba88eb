/*
 * Builds the text of an options copy by filtering the source's lines against three instance-owned
 * prefixes and appending the instance's existing lines with those prefixes. The file is then
 * written atomically. Seeding runs the copy only when a shared file exists and the instance has
 * none.
 */
#include "options/seed.hpp"

#include <array>

#include "fs/data_dir.hpp"
#include "fs/read_file.hpp"
#include "fs/write_atomic.hpp"
#include "imports/text.hpp"

namespace tess::options {
namespace {

constexpr std::string_view kOptionsFileName = "options.txt";

bool is_file(const std::filesystem::path& path) {
  std::error_code ec;
  // Any filesystem error, including a missing path, reads as "not a file" instead of throwing.
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

Result<std::string> read_text_lossy(const std::filesystem::path& path) {
  auto bytes = fs::read_regular_file(path);
  if (!bytes) return std::unexpected(bytes.error());
  return imports::utf8_lossy(*bytes);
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
  for (const std::string_view line : imports::split_lines(source)) {
    // A source line such as "lastServer:example" is dropped here; the instance's own version of it
    // is appended below.
    if (!keep_options_line(line)) continue;
    text.append(line);
    text.push_back('\n');
  }
  // An empty source still gives one line break, as a joined list of no lines followed by "\n".
  if (text.empty()) text.push_back('\n');
  if (instance) {
    for (const std::string_view line : imports::split_lines(*instance)) {
      // The test is inverted: the instance contributes only the lines that the source filter
      // rejects.
      if (keep_options_line(line)) continue;
      text.append(line);
      text.push_back('\n');
    }
  }
  return text;
}

Status write_options_copy(const std::filesystem::path& instance, const std::filesystem::path& source) {
  auto text = read_text_lossy(source);
  if (!text) return std::unexpected(text.error());
  const auto target = instance / kOptionsFileName;
  // The instance's own lines must survive the copy: a file there that cannot be read stops it.
  auto existing = fs::read_regular_file_if_exists(target);
  if (!existing) return std::unexpected(existing.error());
  std::optional<std::string> own;
  // A missing instance file leaves `own` empty, so the copy carries no instance lines.
  if (*existing) own = imports::utf8_lossy(**existing);
  return fs::write_atomic(target, merge_options_text(*text, own));
}

Result<bool> seed_instance_options(const launcher::Launcher& launcher, const std::filesystem::path& instance) {
  const auto shared = fs::shared_options_file(launcher.data_dir());
  // Both checks follow links. When either check fails, nothing is read or written.
  if (!is_file(shared)) return false;
  // An instance that already has options is never overwritten by seeding, even if its file is
  // empty.
  if (is_file(instance / kOptionsFileName)) return false;
  if (auto copied = write_options_copy(instance, shared); !copied) return std::unexpected(copied.error());
  return true;
}

}  // namespace tess::options
