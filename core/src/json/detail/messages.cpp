/*
 * Builds the engine's message texts and the writers' number texts. Float texts start in
 * shortest_digits, which takes the shortest round-trip scientific form from std::to_chars and
 * splits it into bare digits and a decimal exponent. append_float lays those digits out and
 * switches to an exponent outside a range of magnitudes, while describe_f64 always writes them
 * positionally. The store_* helpers write a parsed number into the slot of a number kind; when it
 * does not fit, they fill the message with an invalid-value or invalid-type text built here.
 */
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "json/detail/engine.hpp"
#include "json/detail/printable.hpp"
#include "json/detail/utf8.hpp"

namespace tess::json::detail {

namespace {

// Shortest digits that read back as `f`, and the decimal exponent of the first digit.
template <class F> std::pair<std::string, int> shortest_digits(F f) {
  // 64 bytes hold any scientific form of a float or double; with no precision given, std::to_chars
  // writes the shortest text that reads back to the same value, for example 0.001 as "1e-03".
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific);
  std::string_view text(buf, static_cast<std::size_t>(r.ptr - buf));
  // The sign is dropped here because append_float and describe_f64 write it themselves from
  // std::signbit.
  if (text.front() == '-') text.remove_prefix(1);
  const std::size_t e = text.find('e');
  std::string digits;
  // Keeps the digits before the 'e' and drops the decimal point: "1.5e-07" gives the digits "15"
  // and the exponent -7.
  for (char c : text.substr(0, e)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  std::string_view exp_text = text.substr(e + 1);
  // std::from_chars does not accept a leading '+', so it is removed first.
  if (exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return {digits, exponent};
}

// The layout of the writers' number texts; `limit` is the number of integer digits written positionally.
template <class F> void append_float(std::string& out, F f, int limit, int smallest) {
  // NaN and the infinities have no JSON form and are written as null.
  if (!std::isfinite(f)) {
    out += "null";
    return;
  }
  if (std::signbit(f)) out += '-';
  // Both zeros end here, after the sign, so -0.0 is written "-0.0".
  if (f == 0) {
    out += "0.0";
    return;
  }
  const auto [digits, exp10] = shortest_digits(f);
  const int length = static_cast<int>(digits.size());
  const int kk = exp10 + 1;  // 10^(kk-1) <= |f| < 10^kk
  // k is the count of zeros between the last digit and the decimal point; it is negative when some
  // digits fall after the point.
  const int k = kk - length;
  // A whole number with at most `limit` integer digits: 1e15 as a double gives digits "1", kk 16
  // and k 15, written "1000000000000000.0".
  if (k >= 0 && kk <= limit) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= limit) {
    out.append(digits, 0, static_cast<std::size_t>(kk));
    out += '.';
    out.append(digits, static_cast<std::size_t>(kk));
  } else if (kk > smallest && kk <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    out += std::to_string(kk - 1);
  }
}

}  // namespace

// Doubles are positional below 1e16 and from 1e-5 upward; floats are positional below 1e13 and
// from 1e-6 upward.
void append_f64(std::string& out, double f) { append_float(out, f, 16, -5); }
void append_f32(std::string& out, float f) { append_float(out, f, 13, -6); }

// These build the "found" half of a message, as in "invalid type: integer `5`, expected a string".
std::string describe_bool(bool b) { return b ? "boolean `true`" : "boolean `false`"; }
std::string describe_u64(std::uint64_t u) { return fmt::format("integer `{}`", u); }
std::string describe_i64(std::int64_t i) { return fmt::format("integer `{}`", i); }

// Positional digits, never an exponent, and ".0" when there is no fraction: 5.0, 1e300 written out,
// 0.0000001.
std::string describe_f64(double f) {
  std::string text;
  if (std::isnan(f)) {
    text = "NaN";
  } else if (std::isinf(f)) {
    text = f < 0 ? "-inf" : "inf";
  } else {
    if (std::signbit(f)) text += '-';
    if (f == 0) {
      text += "0.0";
    } else {
      const auto [digits, exp10] = shortest_digits(f);
      const int length = static_cast<int>(digits.size());
      // The exponent reaches the last digit or goes past it, so there is no fraction; zeros pad up
      // to the point, which is how 1e300 comes out written in full.
      if (exp10 >= length - 1) {
        text += digits;
        text.append(static_cast<std::size_t>(exp10 - (length - 1)), '0');
        text += ".0";
      } else if (exp10 >= 0) {
        text.append(digits, 0, static_cast<std::size_t>(exp10 + 1));
        text += '.';
        text.append(digits, static_cast<std::size_t>(exp10 + 1));
      } else {
        text += "0.";
        text.append(static_cast<std::size_t>(-exp10 - 1), '0');
        text += digits;
      }
    }
  }
  return fmt::format("floating point `{}`", text);
}

// The text between double quotes with the escapes of a debug rendering: \", \\, \n, \r, \t, \0, and
// \u{..} for characters that do not print.
std::string describe_string(std::string_view s) {
  std::string out = "string \"";
  std::size_t at = 0;
  while (at < s.size()) {
    const std::size_t start = at;
    // Decodes one character and advances `at`; a byte that starts no complete sequence comes back
    // as its own value.
    const char32_t c = next_code_point(s, at);
    switch (c) {
      // `continue` skips the copy below, because each of these characters has a short escape of
      // its own.
      case U'\0': out += "\\0"; continue;
      case U'\t': out += "\\t"; continue;
      case U'\r': out += "\\r"; continue;
      case U'\n': out += "\\n"; continue;
      case U'\\': out += "\\\\"; continue;
      case U'"': out += "\\\""; continue;
      default: break;
    }
    if (needs_debug_escape(c)) {
      out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
    } else {
      // A printable character is copied as its original bytes, from start up to at.
      out.append(s, start, at - start);
    }
  }
  out += '"';
  return out;
}

// These names follow "expected" in messages. Record, FixedArray and the enums take their name or
// size from the ops that type.ops points to for that kind.
std::string expecting(const Type& type) {
  switch (type.kind) {
    case Kind::String: return "a string";
    case Kind::Bool: return "a boolean";
    case Kind::U32: return "u32";
    case Kind::U64: return "u64";
    case Kind::I64: return "i64";
    case Kind::F32: return "f32";
    case Kind::F64: return "f64";
    case Kind::Uuid: return "a formatted UUID string";
    case Kind::Value:
    case Kind::Unbound: return "any valid JSON value";
    case Kind::Seq: return "a sequence";
    case Kind::FixedArray:
      return fmt::format("an array of length {}", static_cast<const FixedArrayOps*>(type.ops)->size);
    case Kind::Map: return "a map";
    case Kind::Optional: return "option";
    case Kind::Record: return fmt::format("struct {}", static_cast<const RecordOps*>(type.ops)->name);
    case Kind::UnitEnum: return "string or map";
    case Kind::Tagged:
      return fmt::format("internally tagged enum {}", static_cast<const VariantOps*>(type.ops)->name);
    case Kind::Untagged:
      return fmt::format("untagged enum {}", static_cast<const VariantOps*>(type.ops)->name);
    case Kind::Custom: return "any valid JSON value";
  }
  return {};
}

std::string invalid_type(std::string_view found, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", found, expected);
}

std::string invalid_value(std::string_view found, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", found, expected);
}

std::string invalid_length(std::size_t n, std::string_view expected) {
  return fmt::format("invalid length {}, expected {}", n, expected);
}

// Lists the declared names: one as `A`, two as `A` or `B`, three or more as "one of `A`, `B`,
// `C`".
std::string unknown_variant(std::string_view name, const std::string_view* names, std::size_t count) {
  std::string list;
  if (count == 0) return fmt::format("unknown variant `{}`, there are no variants", name);
  if (count == 1) {
    list = fmt::format("`{}`", names[0]);
  } else if (count == 2) {
    list = fmt::format("`{}` or `{}`", names[0], names[1]);
  } else {
    list = "one of ";
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) list += ", ";
      list += fmt::format("`{}`", names[i]);
    }
  }
  return fmt::format("unknown variant `{}`, expected {}", name, list);
}

std::string missing_field(std::string_view key) { return fmt::format("missing field `{}`", key); }
std::string duplicate_field(std::string_view key) { return fmt::format("duplicate field `{}`", key); }

std::string record_length_expected(const RecordOps& r) {
  // Singular for a count of one ("struct T with 1 element"), plural otherwise.
  return fmt::format("struct {} with {} element{}", r.name, r.count, r.count == 1 ? "" : "s");
}

std::string uuid_failure(std::string_view reason) { return fmt::format("UUID parsing failed: {}", reason); }

// The kind picks the C++ type that `out` points to; any kind not named here is written as a
// double, so only number kinds should be passed.
bool store_unsigned(Kind kind, std::uint64_t u, void* out, std::string& message) {
  switch (kind) {
    case Kind::U32:
      // 4294967296 into u32 fails with "invalid value: integer `4294967296`, expected u32".
      if (u > std::numeric_limits<std::uint32_t>::max()) {
        message = invalid_value(describe_u64(u), "u32");
        return false;
      }
      *static_cast<std::uint32_t*>(out) = static_cast<std::uint32_t>(u);
      return true;
    case Kind::U64: *static_cast<std::uint64_t*>(out) = u; return true;
    case Kind::I64:
      // Values above 9223372036854775807 cannot be an i64 and fail as an invalid value.
      if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        message = invalid_value(describe_u64(u), "i64");
        return false;
      }
      *static_cast<std::int64_t*>(out) = static_cast<std::int64_t>(u);
      return true;
    // Integers turn into floating kinds by plain C++ conversion, which can round large values.
    case Kind::F32: *static_cast<float*>(out) = static_cast<float>(u); return true;
    default: *static_cast<double*>(out) = static_cast<double>(u); return true;
  }
}

bool store_signed(Kind kind, std::int64_t i, void* out, std::string& message) {
  switch (kind) {
    case Kind::U32:
    case Kind::U64:
      // A negative number into an unsigned kind is an invalid value: -1 into u32 gives "invalid
      // value: integer `-1`, expected u32". Non-negative numbers go through store_unsigned and its
      // range checks.
      if (i < 0) {
        message = invalid_value(describe_i64(i), kind == Kind::U32 ? "u32" : "u64");
        return false;
      }
      return store_unsigned(kind, static_cast<std::uint64_t>(i), out, message);
    case Kind::I64: *static_cast<std::int64_t*>(out) = i; return true;
    case Kind::F32: *static_cast<float*>(out) = static_cast<float>(i); return true;
    default: *static_cast<double*>(out) = static_cast<double>(i); return true;
  }
}

bool store_float(Kind kind, double f, void* out, std::string& message) {
  switch (kind) {
    case Kind::F32: *static_cast<float*>(out) = static_cast<float>(f); return true;
    case Kind::F64: *static_cast<double*>(out) = f; return true;
    default:
      // A floating-point number never fits an integer kind, whatever its value: 1.0 into u32 is an
      // invalid type, not an invalid value.
      message = invalid_type(describe_f64(f), kind == Kind::U32 ? "u32" : kind == Kind::U64 ? "u64" : "i64");
      return false;
  }
}

}  // namespace tess::json::detail
