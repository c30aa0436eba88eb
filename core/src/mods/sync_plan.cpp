#include "mods/sync_plan.hpp"

#include <locale.h>
#include <wctype.h>

#include <set>
#include <string_view>

#include "json/detail/utf8.hpp"

namespace tess::mods {

namespace {

// Full Unicode lower-casing of the path's characters, as the file systems that ignore case fold names.
class LowerCase {
 public:
  LowerCase() : locale_(newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{})) {}
  ~LowerCase() {
    if (locale_ != locale_t{}) freelocale(locale_);
  }
  LowerCase(const LowerCase&) = delete;
  LowerCase& operator=(const LowerCase&) = delete;

  std::u32string operator()(std::string_view text) const {
    std::u32string out;
    const bool utf8 = json::detail::valid_utf8(text);
    for (std::size_t at = 0; at < text.size();) {
      const char32_t c = utf8 ? json::detail::next_code_point(text, at) : static_cast<unsigned char>(text[at++]);
      const wint_t wide = static_cast<wint_t>(c);
      out.push_back(static_cast<char32_t>(locale_ != locale_t{} ? towlower_l(wide, locale_) : towlower(wide)));
    }
    return out;
  }

 private:
  locale_t locale_;
};

}  // namespace

ModFilePlan plan_mod_files(const std::vector<LockFile>& wanted, const std::vector<LockFile>& previous,
                           const HashIndex& hashes, bool case_insensitive_paths) {
  const LowerCase lower;
  std::set<std::string_view> wanted_paths;
  std::set<std::u32string> wanted_lower;
  for (const LockFile& file : wanted) {
    wanted_paths.insert(file.path);
    if (case_insensitive_paths) wanted_lower.insert(lower(file.path));
  }
  // Stays wanted, exactly or (where case is ignored) under another spelling of the same name.
  auto still_wanted = [&](const std::string& path) {
    return wanted_paths.contains(path) || (case_insensitive_paths && wanted_lower.contains(lower(path)));
  };

  std::map<std::string_view, std::string_view> by_sha1;
  for (const auto& [path, sha1] : hashes) by_sha1[sha1] = path;

  ModFilePlan plan;
  std::set<std::string_view> moved_away;
  for (const LockFile& file : wanted) {
    if (auto here = hashes.find(file.path); here != hashes.end() && here->second == file.sha1) continue;
    if (auto source = by_sha1.find(file.sha1); source != by_sha1.end()) {
      const std::string from(source->second);
      // A file moves once: a second wanted path with the same content is downloaded, not moved from a
      // source that the first rename has already taken away.
      if (!still_wanted(from) && !moved_away.contains(source->second)) {
        plan.renames.emplace_back(from, file.path);
        moved_away.insert(source->second);
        continue;
      }
    }
    plan.downloads.push_back(file.path);
  }
  for (const LockFile& file : previous) {
    if (still_wanted(file.path) || moved_away.contains(file.path)) continue;
    if (hashes.contains(file.path)) plan.deletions.push_back(file.path);
  }
  return plan;
}

}  // namespace tess::mods
