#pragma once
// The JSON engine: one strict reader that binds documents straight into declared records, and the two
// writers (pretty for files, compact for peers and the page). The reading rules and the error texts are
// part of the product: they reach the log and the page.
//
// Declaring a record (defaults come from the struct's own member initialisers):
//
//   struct Account { AccountKind kind{}; std::string username; Uuid uuid; };
//   template <> struct tess::json::Record<Account> {
//     static constexpr std::string_view name = "Account";
//     static constexpr auto fields = std::tuple{
//         field("kind", &Account::kind, Absent::Required),
//         field("username", &Account::username, Absent::Required),
//         field("uuid", &Account::uuid, Absent::Required)};
//   };
//
// Messages name a record "struct {name}"; the record of an enum alternative is named accordingly, for
// example "variant RuntimeFile::File". A record may add `static constexpr bool object_only = true;` when it
// has no array form (the object-only alternative of an untagged enum). A member is a std::optional exactly
// when its field is Optional or OptionalDefaulted.
//
// Unit enums specialise UnitEnum<E> with `variants` (value and name, in declared order). Internally tagged
// and untagged enums are structs holding `Variant value;` (a std::variant) and specialise TaggedEnum (name,
// tag, names: one per alternative, each alternative a record) or UntaggedEnum (name; alternatives are
// tried in order). A type with its own conversion from and to a raw value specialises Custom<T> with
// `static std::expected<T, JsonError> from_value(const Value&)` and `static Value to_value(const T&)`.
// Field kinds follow the C++ type: std::string, bool, std::uint32_t, std::uint64_t, std::int64_t, float,
// double, Uuid, std::vector<K>, std::array<K, N>, OrderedMap<K>, HashMap<K>, UuidMap<K>, Value (raw JSON),
// Unbound (raw JSON bound later), std::optional<K>, records, enums and custom kinds.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "error/core_error.hpp"
#include "json/uuid.hpp"
#include "json/value.hpp"

namespace tess::json {

struct Position {
  std::uint32_t line = 1;
  std::uint32_t column = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

struct JsonError {
  std::string message;
  std::optional<Position> position;  // none for errors raised while binding an already-read Value

  // "{message} at line {line} column {column}", or the message alone without a position.
  std::string to_string() const;
  friend bool operator==(const JsonError&, const JsonError&) = default;
};

// A JSON failure as the core reports it: InvalidData with the JSON error's own text.
CoreError to_core_error(const JsonError& e);

template <class V> using OrderedMap = std::map<std::string, V>;
template <class V> using HashMap = std::unordered_map<std::string, V>;
template <class V> using UuidMap = std::unordered_map<Uuid, V, UuidHash>;

enum class Absent { Required, Optional, Defaulted, OptionalDefaulted };
// How a none value of an optional field is written: `null` (the core's files) or left out (some payloads).
enum class WriteNone { Null, Omit };

template <class T, class M> struct Field {
  std::string_view key;
  M T::*member;
  Absent absent;
  WriteNone none;
};

template <class T, class M>
constexpr Field<T, M> field(std::string_view key, M T::*member, Absent absent, WriteNone none = WriteNone::Null) {
  return Field<T, M>{key, member, absent, none};
}

namespace detail {
struct Content;
struct UnboundAccess;
}  // namespace detail

// A raw JSON value kept as the document wrote it, to be bound to a type later: unlike Value it keeps the
// members of an object in their order, a repeated key included, so binding it into a record refuses a key
// given twice ("duplicate field"). Binding follows the rules of binding a Value (from_value), errors
// without a position. For lists whose elements are read one by one, a bad one dropped. Null by default.
class Unbound {
 public:
  template <class T> std::expected<T, JsonError> bind() const;

 private:
  friend struct detail::UnboundAccess;
  std::shared_ptr<const detail::Content> content_;  // none for null
};

template <class T> struct Record;        // name, fields
template <class E> struct UnitEnum;      // variants: std::array<std::pair<E, std::string_view>, N>
template <class T> struct TaggedEnum;    // name, tag, names (one per alternative of T::Variant)
template <class T> struct UntaggedEnum;  // name
template <class T> struct Custom;        // from_value, to_value

// Reads bytes (checking that strings are valid UTF-8) into a T.
template <class T> std::expected<T, JsonError> read_bytes(std::string_view bytes);
// Reads already-decoded text into a T.
template <class T> std::expected<T, JsonError> read_text(std::string_view text);
// Binds an already-read raw value into a T; errors carry no position.
template <class T> std::expected<T, JsonError> from_value(const Value& value);
// Raw value of a T, as the writers would write it.
template <class T> Value to_value(const T& record);

// Two-space indented form for files, no trailing line feed.
template <class T> std::string write_pretty(const T& record);
// No whitespace at all: request bodies, sealed plaintexts, page payloads.
template <class T> std::string write_compact(const T& record);

// read_bytes with the failure as the core reports it.
template <class T> Result<T> parse(std::string_view bytes) {
  auto r = read_bytes<T>(bytes);
  if (!r) return fail(to_core_error(r.error()));
  return std::move(*r);
}

}  // namespace tess::json

#include "json/detail/binding.hpp"
