#include "packs/records.hpp"

namespace tess::packs {

std::expected<std::vector<std::string>, json::JsonError> read_string_list_json(std::string_view text) {
  return json::read_text<std::vector<std::string>>(text);
}

}  // namespace tess::packs
