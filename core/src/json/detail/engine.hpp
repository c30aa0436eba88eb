#pragma once
// Internals shared by the reader, the binder of already-read values and the writers: the collected
// subtree of tagged and untagged enums, and the texts that messages are made of.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/json.hpp"

namespace tess::json::detail {

// A subtree collected before it is bound (tagged and untagged enums). Unlike Value it keeps object
// members in document order, repeated keys included, so binding it sees what the document said.
struct Content {
  struct Member;
  enum class Tag : std::uint8_t { Null, Bool, U64, I64, F64, String, Seq, Map };
  Tag tag = Tag::Null;
  bool b = false;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0;
  std::string s;
  std::vector<Content> seq;
  std::vector<Member> map;
};

struct Content::Member {
  std::string key;
  Content value;
};

Value to_value(const Content& c);
Content to_content(const Value& v);

// The content an Unbound holds (null when it holds none), and the one way to fill it.
struct UnboundAccess {
  static const Content& content(const Unbound& u);
  static void set(Unbound& u, Content c);
};

// Binds collected content into `out`; errors carry no position.
bool bind_content(const Content& c, const Type& type, void* out, JsonError& error);

// "a string", "u32", "struct Account", ...: what a kind is called after "expected".
std::string expecting(const Type& type);

// What was found, as "invalid type" messages describe it.
std::string describe_bool(bool b);
std::string describe_u64(std::uint64_t u);
std::string describe_i64(std::int64_t i);
std::string describe_f64(double f);
std::string describe_string(std::string_view s);

std::string invalid_type(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
std::string invalid_length(std::size_t n, std::string_view expected);
std::string unknown_variant(std::string_view name, const std::string_view* names, std::size_t count);
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
std::string record_length_expected(const RecordOps& r);  // "struct T with m elements"
std::string uuid_failure(std::string_view reason);

// A number into a number kind, with the range checks of u32, u64 and i64; false with the message when
// it does not fit.
bool store_unsigned(Kind kind, std::uint64_t u, void* out, std::string& message);
bool store_signed(Kind kind, std::int64_t i, void* out, std::string& message);
bool store_float(Kind kind, double f, void* out, std::string& message);

// Number texts as the writers produce them: shortest round trip, positional for moderate magnitudes and
// with an exponent otherwise ("1.0", "0.001", "1e300", "1.5e-7").
void append_f64(std::string& out, double f);
void append_f32(std::string& out, float f);

}  // namespace tess::json::detail
