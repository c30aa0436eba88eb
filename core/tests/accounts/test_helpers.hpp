#pragma once
// Small helpers shared by the accounts tests: UUIDs from text, whole files as text, and what the keyring
// holds.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "json/json.hpp"
#include "platform/keyring.hpp"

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

// Whether the keyring holds the entry; none, with the test failed, when the keyring could not be read (no
// keyring running, say), so a failed read is never taken for an answer.
inline std::optional<bool> keyring_holds(const platform::KeyringEntry& entry) {
  auto value = entry.read();
  if (!value) {
    ADD_FAILURE() << "the keyring could not be read: " << core_error_display(value.error());
    return std::nullopt;
  }
  return value->has_value();
}

}  // namespace tess::accounts::testing_helpers
