#pragma once
// Building blocks of the reader tables: real documents from the fixtures, and object documents made of
// named members so that a table can leave one key out or give one key a value of the wrong type.

#include <gtest/gtest.h>

#include <algorithm>
#include <expected>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "fs/read_file.hpp"
#include "json/json.hpp"

namespace tess::test {

// A real document of the web services, as stored under the fixtures folder.
inline std::string fixture(std::string_view relative) {
  auto bytes = fs::read_file(std::filesystem::path(TESS_FIXTURES_DIR) / relative);
  if (!bytes) ADD_FAILURE() << "fixture " << relative << " unreadable: " << core_error_display(bytes.error());
  return bytes ? *bytes : std::string{};
}

struct Member {
  std::string_view key;
  std::string_view value;  // JSON text
};

// The members as one object, every member but `left_out`, and `key` given `value` instead of its own.
inline std::string object_of(const std::vector<Member>& members, std::string_view left_out = {},
                             std::string_view key = {}, std::string_view value = {}) {
  std::string out = "{";
  for (const Member& m : members) {
    if (m.key == left_out) continue;
    if (out.size() > 1) out += ',';
    out += '"';
    out += m.key;
    out += "\":";
    out += m.key == key ? value : m.value;
  }
  return out + "}";
}

// The members' values as the array form of the record, the first `count` of them.
inline std::string array_of(const std::vector<Member>& members, std::size_t count) {
  std::string out = "[";
  for (std::size_t i = 0; i < count && i < members.size(); ++i) {
    if (i > 0) out += ',';
    out += members[i].value;
  }
  return out + "]";
}

// The part of a successful read that a table looks at (this standard library has no expected::transform).
template <class T, class F>
auto part_of(std::expected<T, json::JsonError> read, F part)
    -> std::expected<std::remove_cvref_t<std::invoke_result_t<F, T&>>, json::JsonError> {
  if (!read) return std::unexpected(std::move(read.error()));
  return std::invoke(part, *read);
}

// The message of a failed read, or a note that it did not fail.
template <class T>
std::string failure(const std::expected<T, json::JsonError>& read) {
  return read ? std::string("(read succeeded)") : read.error().message;
}

// Leaving out each required key fails with "missing field"; leaving out any other key still reads.
template <class Read>
void expect_required_keys(Read read, const std::vector<Member>& members,
                          std::initializer_list<std::string_view> required) {
  EXPECT_TRUE(read(object_of(members)).has_value()) << failure(read(object_of(members)));
  for (const Member& m : members) {
    const bool is_required = std::find(required.begin(), required.end(), m.key) != required.end();
    auto result = read(object_of(members, m.key));
    if (is_required) {
      EXPECT_EQ(failure(result), "missing field `" + std::string(m.key) + "`");
    } else {
      EXPECT_TRUE(result.has_value()) << m.key << ": " << failure(result);
    }
  }
}

// The array form with every value reads like the object form; one value short of the required ones fails
// with the invalid-length message naming the record.
template <class Read>
void expect_array_form(Read read, const std::vector<Member>& members, std::size_t required_prefix,
                       std::string_view type_name) {
  EXPECT_TRUE(read(array_of(members, members.size())).has_value())
      << failure(read(array_of(members, members.size())));
  if (required_prefix == 0) return;
  const std::size_t n = required_prefix - 1;
  const std::size_t m = members.size();
  EXPECT_EQ(failure(read(array_of(members, n))),
            "invalid length " + std::to_string(n) + ", expected struct " + std::string(type_name) + " with " +
                std::to_string(m) + (m == 1 ? " element" : " elements"));
}

struct WrongType {
  std::string_view key;
  std::string_view value;
  std::string_view message;
};

template <class Read>
void expect_wrong_types(Read read, const std::vector<Member>& members,
                        std::initializer_list<WrongType> cases) {
  for (const WrongType& c : cases) {
    EXPECT_EQ(failure(read(object_of(members, {}, c.key, c.value))), c.message) << c.key << " = " << c.value;
  }
}

}  // namespace tess::test
