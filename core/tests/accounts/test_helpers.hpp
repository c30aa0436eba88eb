#pragma once
// Small helpers shared by the accounts tests: UUIDs from text and whole files as text.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "json/json.hpp"

namespace tess::accounts::testing_helpers {

inline json::Uuid uuid_of(std::string_view text) { return *json::Uuid::parse(text); }

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Creates the missing parent folders first.
inline void write_text(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace tess::accounts::testing_helpers
