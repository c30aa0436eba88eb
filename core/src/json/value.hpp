#pragma once
// A raw JSON value: what a field of kind "raw JSON value" holds, and the convenient way to build payloads
// by hand. Numbers keep the form they were read in (unsigned, signed or double, whichever the text fits
// first); object members are ordered by the byte order of their keys, and a repeated key keeps the later
// value.
//
//   Value v = Value::object({{"id", "pvp"}, {"players", 12}, {"tags", Value::array({"a", "b"})}});
//   v["open"] = true;
//   std::string text = json::write_compact(v);

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tess::json {

class Value {
 public:
  using Array = std::vector<Value>;
  using Object = std::map<std::string, Value, std::less<>>;
  enum class Type { Null, Bool, U64, I64, F64, String, Array, Object };

  Value() = default;
  Value(std::nullptr_t) {}  // NOLINT(google-explicit-constructor)
  Value(bool b) : v_(b) {}  // NOLINT(google-explicit-constructor)
  // Non-negative integers are held unsigned and negative ones signed, as the reader would hold them.
  template <std::integral I>
    requires(!std::same_as<I, bool> && !std::same_as<I, char>)
  Value(I i) {  // NOLINT(google-explicit-constructor)
    if constexpr (std::is_signed_v<I>) {
      if (i < 0) {
        v_ = static_cast<std::int64_t>(i);
        return;
      }
    }
    v_ = static_cast<std::uint64_t>(i);
  }
  Value(double d) : v_(d) {}                                  // NOLINT(google-explicit-constructor)
  Value(std::string s) : v_(std::move(s)) {}                  // NOLINT(google-explicit-constructor)
  Value(std::string_view s) : v_(std::string(s)) {}           // NOLINT(google-explicit-constructor)
  Value(const char* s) : v_(std::string(s)) {}                // NOLINT(google-explicit-constructor)
  Value(Array a) : v_(std::move(a)) {}                        // NOLINT(google-explicit-constructor)
  Value(Object o) : v_(std::move(o)) {}                       // NOLINT(google-explicit-constructor)

  static Value array(std::initializer_list<Value> items) { return Value(Array(items)); }
  // Later members replace earlier ones of the same key.
  static Value object(std::initializer_list<std::pair<std::string_view, Value>> members);

  Type type() const { return static_cast<Type>(v_.index()); }
  bool is_null() const { return type() == Type::Null; }

  // Each gives the held value when the value is of that type, else null.
  const bool* if_bool() const { return std::get_if<bool>(&v_); }
  const std::uint64_t* if_u64() const { return std::get_if<std::uint64_t>(&v_); }
  const std::int64_t* if_i64() const { return std::get_if<std::int64_t>(&v_); }
  const double* if_f64() const { return std::get_if<double>(&v_); }
  const std::string* if_string() const { return std::get_if<std::string>(&v_); }
  const Array* if_array() const { return std::get_if<Array>(&v_); }
  Array* if_array() { return std::get_if<Array>(&v_); }
  const Object* if_object() const { return std::get_if<Object>(&v_); }
  Object* if_object() { return std::get_if<Object>(&v_); }

  // The member of an object, or null when this is not an object or has no such key.
  const Value* find(std::string_view key) const;

  // Building: a null value becomes an empty object (operator[]) or array (push_back) first. Using them
  // on a value of another type replaces it.
  Value& operator[](std::string_view key);
  void push_back(Value item);

  friend bool operator==(const Value& a, const Value& b) { return a.v_ == b.v_; }

 private:
  std::variant<std::nullptr_t, bool, std::uint64_t, std::int64_t, double, std::string, Array, Object> v_;
};

}  // namespace tess::json
