#include "fs/safe_path.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace tess::fs {

namespace {

constexpr int kMaxLinkHops = 40;

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

CoreError unsafe(const std::filesystem::path& relative, std::string_view why) {
  return invalid_data(fmt::format("unsafe path {:?}: {}", relative.native(), why));
}

// Whether `inner` is `outer` or lies below it; both are already free of "." and "..".
bool lies_within(const std::filesystem::path& outer, const std::filesystem::path& inner) {
  auto [o, i] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
  // A trailing separator of `outer` shows up as one empty last element.
  return o == outer.end() || (std::next(o) == outer.end() && o->empty());
}

}  // namespace

Status check_path_component(std::string_view name, std::string_view what) {
  const bool plain = !name.empty() && name != "." && name != ".." &&
                     std::none_of(name.begin(), name.end(), [](char c) {
                       return c == '/' || c == '\\' || is_control(static_cast<unsigned char>(c));
                     });
  if (plain) return {};
  return fail(invalid_data(fmt::format("{} {:?} is not a plain file name", what, name)));
}

namespace {

// A relative path walked down from its root, every link on the way followed.
struct Walk {
  std::filesystem::path normal;  // the path as given, without "." parts
  std::filesystem::path base;    // the root, resolved
  std::filesystem::path here;    // where the path leads, resolved
};

Result<Walk> walk_within(const std::filesystem::path& root, const std::filesystem::path& relative) {
  const std::string& text = relative.native();
  if (text.find('\0') != std::string::npos) return fail(unsafe(relative, "it holds a NUL character"));
  if (relative.has_root_path()) return fail(unsafe(relative, "absolute paths are not allowed"));
  for (const std::filesystem::path& part : relative) {
    if (part == "..") return fail(unsafe(relative, "\"..\" is not allowed"));
  }
  const std::filesystem::path normal = relative.lexically_normal();
  if (normal.empty() || normal == ".") return fail(unsafe(relative, "it names no file"));

  // Walk down from the root and follow every link on the way, wherever it points, checking that it stays
  // inside. Dangling links are followed too: writing through one would create its target.
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::weakly_canonical(root, ec);
  if (ec) return fail(io_error(root, ec));
  std::filesystem::path here = base;
  int hops = 0;
  for (const std::filesystem::path& part : normal) {
    if (part.empty()) continue;
    here /= part;
    for (;;) {
      const std::filesystem::file_status st = std::filesystem::symlink_status(here, ec);
      if (st.type() == std::filesystem::file_type::not_found) break;  // the rest does not exist yet
      if (ec) return fail(io_error(here, ec));
      if (!std::filesystem::is_symlink(st)) break;
      if (++hops > kMaxLinkHops) return fail(io_error(here, ELOOP));
      const std::filesystem::path target = std::filesystem::read_symlink(here, ec);
      if (ec) return fail(io_error(here, ec));
      const std::filesystem::path next = target.is_absolute() ? target : here.parent_path() / target;
      here = std::filesystem::weakly_canonical(next, ec);
      if (ec) return fail(io_error(next, ec));
      if (!lies_within(base, here)) {
        return fail(unsafe(relative, fmt::format("it leaves {} through a symbolic link", root.native())));
      }
    }
  }
  return Walk{normal, base, here};
}

}  // namespace

Result<std::filesystem::path> confined_join(const std::filesystem::path& root,
                                            const std::filesystem::path& relative) {
  auto walk = walk_within(root, relative);
  if (!walk) return fail(std::move(walk.error()));
  return root / walk->normal;
}

Result<std::filesystem::path> confined_landing(const std::filesystem::path& root,
                                               const std::filesystem::path& relative) {
  auto walk = walk_within(root, relative);
  if (!walk) return fail(std::move(walk.error()));
  return walk->here.lexically_relative(walk->base);
}

}  // namespace tess::fs
