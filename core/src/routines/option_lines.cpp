#include "routines/option_lines.hpp"

namespace tess::routines {

bool not_shader_option_line(std::string_view line) {
  return !line.starts_with("shaderPack=") && !line.starts_with("enableShaders=");
}

}  // namespace tess::routines
