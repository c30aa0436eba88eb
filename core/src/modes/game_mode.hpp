#pragma once
// Small operations on a catalog mode (the record itself, with its JSON and page forms, is declared in
// modes/records.hpp): its art addresses, the file name of its client mod, and list equality.

#include <optional>
#include <string>
#include <vector>

#include "modes/records.hpp"

namespace tess::modes {

// icon, then logo when present, then the backdrop's picture when it is one.
std::vector<std::string> mode_art_urls(const GameMode& mode);
// The same fields, for rewriting them in place.
std::vector<std::string*> mode_art_urls_mut(GameMode& mode);

// The jar's file name: the last path segment of the URL (query and fragment cut off) when it is longer
// than ".jar" and ends with it.
std::optional<std::string> client_mod_file_name(const ClientMod& mod);

// Same modes in the same order, every field equal.
bool modes_list_eq(const std::vector<GameMode>& a, const std::vector<GameMode>& b);

}  // namespace tess::modes
