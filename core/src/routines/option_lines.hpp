#pragma once
// Filters of the lines of a game options file (options.txt).

#include <string_view>

namespace tess::routines {

// False for the lines that switch shaders ("shaderPack=..." and "enableShaders=..."), which an import of
// another game's options leaves out; true for every other line.
bool not_shader_option_line(std::string_view line);

}  // namespace tess::routines
