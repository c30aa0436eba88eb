#pragma once
// Pictures for the fake launcher service's mode art: PNG files of one colour, or of two colours blended
// from top to bottom, so each mode's tiles and backdrop look like its own without any real artwork.

#include <cstddef>
#include <string>
#include <string_view>

namespace tess::fake {

// `top` and `bottom` are "#rrggbb".
std::string gradient_png(std::size_t width, std::size_t height, std::string_view top, std::string_view bottom);

}  // namespace tess::fake
