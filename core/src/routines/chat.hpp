#pragma once
// The plain text of a chat component (the JSON text form the game uses, for example in the description of
// a resource pack's pack.mcmeta).

#include <string>

#include "json/value.hpp"

namespace tess::routines {

// Appends the component's text to `out`: a string as is, an array element by element, an object by its
// "text" (else its "translate" key, untranslated) followed by its "extra"; other values add nothing.
void flatten_chat_component(const json::Value& component, std::string& out);

}  // namespace tess::routines
