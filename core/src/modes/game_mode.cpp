/*
 * Art-address helpers share one visitor, so the read-only and in-place forms list the same fields
 * in the same order. The file also has a jar-name helper and list equality.
 */
#include "modes/game_mode.hpp"

namespace tess::modes {
namespace {

// `Mode` is const or not, so the visitor receives const or mutable strings. An aurora backdrop
// contributes no address.
template <class Mode, class Visit> void visit_art_urls(Mode& mode, Visit&& visit) {
  visit(mode.art.icon);
  if (mode.art.logo) visit(*mode.art.logo);
  if (auto* image = std::get_if<ImageBackdrop>(&mode.art.backdrop.value)) visit(image->src);
}

}  // namespace

std::vector<std::string> mode_art_urls(const GameMode& mode) {
  std::vector<std::string> urls;
  visit_art_urls(mode, [&](const std::string& url) { urls.push_back(url); });
  return urls;
}

std::vector<std::string*> mode_art_urls_mut(GameMode& mode) {
  std::vector<std::string*> urls;
  visit_art_urls(mode, [&](std::string& url) { urls.push_back(&url); });
  return urls;
}

std::optional<std::string> client_mod_file_name(const ClientMod& mod) {
  const std::string_view url = mod.url;
  // Example: "files/mod-1.2.jar?v=2#top" gives path "files/mod-1.2.jar", then name "mod-1.2.jar".
  // A bare ".jar" fails the length test.
  const std::string_view path = url.substr(0, url.find_first_of("?#"));
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.size() > 4 && name.ends_with(".jar")) return std::string(name);
  return std::nullopt;
}

bool modes_list_eq(const std::vector<GameMode>& a, const std::vector<GameMode>& b) { return a == b; }

}  // namespace tess::modes
