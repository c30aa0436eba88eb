/*
 * Writes page answers as compact JSON arrays, joining each element's own compact form as text
 * instead of building a list value first. Source lists are checked whole for UTF-8 paths before
 * any element is written.
 */
#include "views/page_views.hpp"

#include <algorithm>

#include "json/detail/utf8.hpp"

namespace tess::views {
namespace {

// A JSON array of the elements' compact forms, without copying the elements.
template <class T, class Form>
std::string compact_list(std::span<const T> elements, Form form) {
  std::string out = "[";
  for (const T& element : elements) {
    // A size above 1 means an element already follows the opening bracket; an empty span gives [].
    if (out.size() > 1) out += ',';
    out += json::write_compact(form(element));
  }
  out += ']';
  return out;
}

template <class Sourced>
Result<std::string> with_text_paths(std::span<const Sourced> sources) {
  // Every path is checked before writing starts, so one bad path fails the whole answer.
  const bool all_text = std::ranges::all_of(
      sources, [](const Sourced& source) { return json::detail::valid_utf8(source.path); });
  if (!all_text) return fail(invalid_data("path contains invalid UTF-8 characters"));
  // The identity form writes each source through its own JSON description.
  return compact_list(sources, [](const Sourced& source) -> const Sourced& { return source; });
}

}  // namespace

std::string modes_page(std::span<const modes::GameMode> modes) {
  return compact_list(modes, modes::mode_page);
}

Result<std::string> options_sources_page(std::span<const options::OptionsSource> sources) {
  return with_text_paths(sources);
}

Result<std::string> pack_sources_page(std::span<const packs::PackSource> sources) {
  return with_text_paths(sources);
}

}  // namespace tess::views
