// The reader: one pass over the bytes straight into the declared type. Its structure follows the reference
// reader step for step (where whitespace is consumed, which byte a fault is reported at, which checks run
// after a failed value), because the positions in the messages depend on exactly that.

#include <algorithm>
#include <cmath>
#include <charconv>
#include <cstring>
#include <memory>

#include <fmt/format.h>

#include "json/detail/engine.hpp"
#include "json/detail/utf8.hpp"

namespace tess::json::detail {

namespace {

// Each syntax fault the reader reports; text() gives the exact wording, which reaches users.
enum class Code {
  EofList, EofObject, EofString, EofValue, ExpectedColon, ExpectedListCommaOrEnd, ExpectedObjectCommaOrEnd,
  ExpectedIdent, ExpectedValue, InvalidEscape, InvalidNumber, NumberOutOfRange, InvalidUnicode, ControlChar,
  KeyMustBeString, LoneLeadingSurrogate, TrailingComma, TrailingCharacters, UnexpectedEndOfHexEscape,
  RecursionLimit
};

const char* text(Code c) {
  switch (c) {
    case Code::EofList: return "EOF while parsing a list";
    case Code::EofObject: return "EOF while parsing an object";
    case Code::EofString: return "EOF while parsing a string";
    case Code::EofValue: return "EOF while parsing a value";
    case Code::ExpectedColon: return "expected `:`";
    case Code::ExpectedListCommaOrEnd: return "expected `,` or `]`";
    case Code::ExpectedObjectCommaOrEnd: return "expected `,` or `}`";
    case Code::ExpectedIdent: return "expected ident";
    case Code::ExpectedValue: return "expected value";
    case Code::InvalidEscape: return "invalid escape";
    case Code::InvalidNumber: return "invalid number";
    case Code::NumberOutOfRange: return "number out of range";
    case Code::InvalidUnicode: return "invalid unicode code point";
    case Code::ControlChar: return "control character (\\u0000-\\u001F) found while parsing a string";
    case Code::KeyMustBeString: return "key must be a string";
    case Code::LoneLeadingSurrogate: return "lone leading surrogate in hex escape";
    case Code::TrailingComma: return "trailing comma";
    case Code::TrailingCharacters: return "trailing characters";
    case Code::UnexpectedEndOfHexEscape: return "unexpected end of hex escape";
    case Code::RecursionLimit: return "recursion limit exceeded";
  }
  return "";
}

// Bytes that end the fast scan of a string: controls, the quotation mark and the backslash.
constexpr bool kStringSpecial[256] = {
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};

// Returns -1 for anything that is not a hex digit; decode_hex_escape treats that as an invalid
// escape.
int hex_digit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Only the field named by tag holds the number; describe and the readers look at that field alone.
struct Number {
  enum class Tag { U64, I64, F64 } tag = Tag::U64;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0;
};

std::string describe(const Number& n) {
  switch (n.tag) {
    case Number::Tag::U64: return describe_u64(n.u);
    case Number::Tag::I64: return describe_i64(n.i);
    case Number::Tag::F64: break;
  }
  return describe_f64(n.f);
}

// Whether a decimal text whose double is out of range is too large (else it is too small, which gives 0).
bool magnitude_too_large(std::string_view t) {
  std::size_t at = t.front() == '-' ? 1 : 0;
  long long point = 0;  // digits before the decimal point, minus leading zeros of the fraction
  bool nonzero = false;
  bool in_fraction = false;
  for (; at < t.size() && t[at] != 'e' && t[at] != 'E'; ++at) {
    const char c = t[at];
    if (c == '.') {
      in_fraction = true;
    } else if (!nonzero && c == '0') {
      if (in_fraction) --point;
    } else {
      nonzero = true;
      if (!in_fraction) ++point;
    }
  }
  // A significand made only of zeros is zero whatever its exponent, so it is never too large.
  if (!nonzero) return false;
  long long exponent = 0;
  if (at < t.size()) {
    ++at;
    bool negative = false;
    if (t[at] == '+' || t[at] == '-') negative = t[at++] == '-';
    // The exponent is capped at 2^40 so that a very long exponent cannot overflow long long.
    for (; at < t.size(); ++at) exponent = std::min(exponent * 10 + (t[at] - '0'), 1LL << 40);
    if (negative) exponent = -exponent;
  }
  return point + exponent > 0;
}

// Reads one document in a single pass: idx_ moves forward over the bytes, and each read_* method
// writes straight into the object behind a type-erased pointer. Every method returns false on
// failure and leaves the reason in `error`; reading does not resume after a failure.
class Parser {
 public:
  Parser(std::string_view input, bool check_utf8)
      : p_(reinterpret_cast<const unsigned char*>(input.data())), n_(input.size()), check_utf8_(check_utf8) {}

  // Syntax faults get a position at once. Faults of meaning (wrong type, range, missing field) get
  // one later from fix(), at the place where the enclosing value or container ended.
  JsonError error;

  bool read(const Type& type, void* out);

  bool end() {
    // Whitespace may follow the value; any other byte fails at that byte: "1 x" reports trailing
    // characters at column 3.
    if (ws() >= 0) return fail_peek(Code::TrailingCharacters);
    return true;
  }

  // Gives an error that has no position yet the place where reading stands; false, for `return fix();`.
  bool fix() {
    if (!error.position) error.position = position_of(idx_);
    return false;
  }

 private:
  const unsigned char* p_;
  std::size_t n_;
  std::size_t idx_ = 0;
  // Counts down from 128 at each container entered, so 127 nested containers are allowed and the
  // 128th fails. Skipped values do not count.
  int depth_ = 128;
  bool check_utf8_;
  // A shared buffer for keys, variant names and UUID texts; nested reads overwrite it, so callers
  // copy it before reading a value when they need it afterwards.
  std::string key_;  // the key being matched; never needed across the reading of a value
  // The stack of open containers that ignore_value keeps instead of recursing.
  std::vector<unsigned char> frames_;

  // ---- bytes and positions
  int peek() const { return idx_ < n_ ? p_[idx_] : -1; }
  void eat() { ++idx_; }
  int next() { return idx_ < n_ ? p_[idx_++] : -1; }
  // Skips JSON whitespace and returns the next byte without taking it, or -1 at the end of input.
  int ws() {
    while (idx_ < n_) {
      const unsigned char c = p_[idx_];
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return c;
      ++idx_;
    }
    return -1;
  }

  Position position_of(std::size_t end) const {
    Position pos{1, 0};
    for (std::size_t i = 0; i < end; ++i) {
      if (p_[i] == '\n') {
        ++pos.line;
        pos.column = 0;
      } else {
        ++pos.column;
      }
    }
    return pos;
  }
  // A fault at the byte last taken.
  bool fail_at(Code c) {
    // The position covers idx_ bytes, so the column is that of the byte just taken.
    error = JsonError{text(c), position_of(idx_)};
    return false;
  }
  // A fault at the byte looked at but not taken.
  bool fail_peek(Code c) {
    // Counts one byte more, so the column is that of the byte at idx_; the end of input clamps it
    // to the last byte.
    error = JsonError{text(c), position_of(std::min(n_, idx_ + 1))};
    return false;
  }
  // A fault of meaning rather than syntax: its position is given by the value or container that ends.
  bool fail(std::string message) {
    error = JsonError{std::move(message), std::nullopt};
    return false;
  }

 private:

  bool enter() {
    // Reaching zero fails at the opening bracket before it is taken; leave() gives the allowance
    // back once the container has been read.
    if (--depth_ == 0) return fail_peek(Code::RecursionLimit);
    return true;
  }
  void leave() { ++depth_; }

  // ---- tokens
  bool parse_ident(const char* rest) {
    // The first letter was already taken by the caller; the rest must match exactly, so "nul" at
    // the end fails with an EOF fault and "nulx" with expected ident at the 'x'.
    for (; *rest != '\0'; ++rest) {
      const int c = next();
      if (c < 0) return fail_at(Code::EofValue);
      if (c != static_cast<unsigned char>(*rest)) return fail_at(Code::ExpectedIdent);
    }
    return true;
  }

  bool parse_object_colon() {
    const int c = ws();
    if (c == ':') {
      eat();
      return true;
    }
    // Between a key and its value only whitespace may come before the colon.
    return fail_peek(c < 0 ? Code::EofObject : Code::ExpectedColon);
  }

  // After the entries of a container: its end, whatever the entries gave. A failed entry keeps its own
  // error, but the bytes this step takes still move the position that error will be given.
  bool end_container(bool ok, bool (Parser::*close)()) {
    // A failed entry keeps its own error, but the closing step still runs and takes bytes. A fault
    // without a position (invalid length, for example) then gets, through fix(), the place after
    // the closing bracket.
    JsonError kept;
    if (!ok) kept = std::move(error);
    const bool closed = (this->*close)();
    if (!ok) {
      error = std::move(kept);
      return false;
    }
    return closed;
  }
  bool end_seq(bool ok) { return end_container(ok, &Parser::close_seq); }
  bool end_map(bool ok) { return end_container(ok, &Parser::close_map); }

  // This runs when the body stopped before the ']'. After a comma, a ']' means a trailing comma
  // and anything else means surplus elements: [1,2,3] read into an array of two reports trailing
  // characters at the '3'.
  bool close_seq() {
    const int c = ws();
    if (c == ']') {
      eat();
      return true;
    }
    if (c != ',') return fail_peek(c < 0 ? Code::EofList : Code::TrailingCharacters);
    eat();
    return fail_peek(ws() == ']' ? Code::TrailingComma : Code::TrailingCharacters);
  }

  bool close_map() {
    const int c = ws();
    if (c == '}') {
      eat();
      return true;
    }
    // After members() a '}' is normally next; a comma, the end of input or another byte is
    // reported here when the body stopped early.
    return fail_peek(c == ',' ? Code::TrailingComma : c < 0 ? Code::EofObject : Code::TrailingCharacters);
  }

  // Steps to the next entry of an array or object: `has` is false at the closing bracket, and between two
  // entries the comma is taken. `c` is the byte that starts the entry, or what stands in its place.
  bool step(int close, Code missing_comma, Code eof, bool& first, bool& has, int& c) {
    // `has` is false when `close` is next; the closing byte is left for close_seq or close_map to
    // take.
    c = ws();
    has = c != close;
    if (!has) return true;
    // A comma is taken only after the first entry. A leading comma, as in "[,1]", is left for the
    // entry reader, which then fails on it as an unexpected value.
    if (c == ',' && !first) {
      eat();
      c = ws();
      return true;
    }
    if (c < 0) return fail_peek(eof);
    if (!first) return fail_peek(missing_comma);
    first = false;
    return true;
  }

  // Whether another element follows in an array.
  bool next_element(bool& first, bool& has) {
    int c = 0;
    if (!step(']', Code::ExpectedListCommaOrEnd, Code::EofList, first, has, c)) return false;
    if (!has) return true;
    // A closer right after a comma: "[1,]" reports trailing comma at the ']'.
    if (c == ']') return fail_peek(Code::TrailingComma);
    if (c < 0) return fail_peek(Code::EofValue);
    return true;
  }

  // Whether another member follows in an object; when one does, its key is read into `key_`.
  bool next_key(bool& first, bool& has) {
    int c = 0;
    if (!step('}', Code::ExpectedObjectCommaOrEnd, Code::EofObject, first, has, c)) return false;
    if (!has) return true;
    // The key's opening quote is taken and the key is decoded into key_ before the colon is looked
    // for.
    if (c == '"') {
      eat();
      return parse_str(key_);
    }
    // "{"a":1,}" reports trailing comma at the '}'; a byte other than a quote, such as a digit,
    // reports key must be a string.
    if (c == '}') return fail_peek(Code::TrailingComma);
    return fail_peek(c < 0 ? Code::EofValue : Code::KeyMustBeString);
  }

  // Each element of an array (after its `[`), read by `read_one`.
  template <class F> bool elements(F&& read_one) {
    for (bool first = true;;) {
      bool has = false;
      if (!next_element(first, has)) return false;
      if (!has) return true;
      if (!read_one()) return false;
    }
  }

  // Each member of an object (after its `{`): the key is in `key_` when `read_one` is called, before the
  // colon.
  template <class F> bool members(F&& read_one) {
    for (bool first = true;;) {
      bool has = false;
      if (!next_key(first, has)) return false;
      if (!has) return true;
      if (!read_one()) return false;
    }
  }

  // A container where a kind expects one: its opening bracket, what `body` reads inside, its end.
  template <class F> bool container(int open, const std::string& expected, F&& body) {
    // A different byte means a different JSON type; invalid_type_here reads that value so the
    // message can name it.
    const int c = ws();
    if (c < 0) return fail_peek(Code::EofValue);
    if (c != open) return invalid_type_here(expected);
    return enter_container(c, body);
  }

  template <class F> bool enter_container(int open, F&& body) {
    // When the nesting allowance runs out, nothing is taken and the body never runs.
    if (!enter()) return false;
    eat();
    const bool ok = body();
    leave();
    // fix() only gives a position to an error that has none, using where reading stands after the
    // container ended.
    return (open == '[' ? end_seq(ok) : end_map(ok)) || fix();
  }

  // ---- strings
  bool decode_hex_escape(std::uint16_t& out) {
    // With fewer than four bytes left, reading jumps to the end and reports EOF, even if the bytes
    // that are there are not hex.
    if (idx_ + 4 > n_) {
      idx_ = n_;
      return fail_at(Code::EofString);
    }
    std::uint16_t v = 0;
    for (int k = 0; k < 4; ++k) {
      const int d = hex_digit(p_[idx_++]);
      if (d < 0) return fail_at(Code::InvalidEscape);
      v = static_cast<std::uint16_t>(v << 4 | d);
    }
    out = v;
    return true;
  }

  bool parse_escape(std::string& out) {
    const int c = next();
    switch (c) {
      case -1: return fail_at(Code::EofString);
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case '/': out += '/'; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': break;
      default: return fail_at(Code::InvalidEscape);
    }
    std::uint16_t n1 = 0;
    if (!decode_hex_escape(n1)) return false;
    // A low surrogate with no high one before it; it is reported with the same wording as an
    // unpaired high surrogate.
    if (n1 >= 0xDC00 && n1 <= 0xDFFF) return fail_at(Code::LoneLeadingSurrogate);
    if (n1 < 0xD800 || n1 > 0xDBFF) {
      append_utf8(out, n1);
      return true;
    }
    for (const unsigned char expected : {'\\', 'u'}) {
      const int b = peek();
      if (b < 0) return fail_at(Code::EofString);
      eat();
      if (b != expected) return fail_at(Code::UnexpectedEndOfHexEscape);
    }
    std::uint16_t n2 = 0;
    if (!decode_hex_escape(n2)) return false;
    if (n2 < 0xDC00 || n2 > 0xDFFF) return fail_at(Code::LoneLeadingSurrogate);
    append_utf8(out, ((static_cast<std::uint32_t>(n1) - 0xD800) << 10 | (n2 - 0xDC00)) + 0x10000);
    return true;
  }

  // The rest of a string whose opening quotation mark was taken.
  bool parse_str(std::string& out) {
    // Bytes between special bytes are appended in one piece. The UTF-8 check runs on the whole
    // decoded string once the closing quote is taken, so its fault points just past the quote.
    out.clear();
    std::size_t start = idx_;
    for (;;) {
      while (idx_ < n_ && !kStringSpecial[p_[idx_]]) ++idx_;
      if (idx_ == n_) return fail_at(Code::EofString);
      const unsigned char c = p_[idx_];
      if (c == '"') {
        out.append(reinterpret_cast<const char*>(p_ + start), idx_ - start);
        ++idx_;
        if (check_utf8_ && !valid_utf8(out)) return fail_at(Code::InvalidUnicode);
        return true;
      }
      if (c == '\\') {
        out.append(reinterpret_cast<const char*>(p_ + start), idx_ - start);
        ++idx_;
        if (!parse_escape(out)) return false;
        start = idx_;
      } else {
        // The control byte is taken first so that the fault points at that byte.
        ++idx_;
        return fail_at(Code::ControlChar);
      }
    }
  }

  // Checks escapes without decoding them; surrogate pairing is not checked for strings that are
  // skipped.
  bool ignore_escape() {
    const int c = next();
    switch (c) {
      case -1: return fail_at(Code::EofString);
      case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': return true;
      case 'u': {
        std::uint16_t unused = 0;
        return decode_hex_escape(unused);
      }
      default: return fail_at(Code::InvalidEscape);
    }
  }

  // Walks a skipped string the way parse_str does, but builds nothing and runs no UTF-8 check.
  bool ignore_str() {
    for (;;) {
      while (idx_ < n_ && !kStringSpecial[p_[idx_]]) ++idx_;
      if (idx_ == n_) return fail_at(Code::EofString);
      const unsigned char c = p_[idx_];
      if (c == '"') {
        ++idx_;
        return true;
      }
      if (c != '\\') return fail_at(Code::ControlChar);
      ++idx_;
      if (!ignore_escape()) return false;
    }
  }

  // ---- numbers
  bool digits_overflow(std::uint64_t v, unsigned digit) const {
    constexpr std::uint64_t max = ~std::uint64_t{0};
    // True when v*10+digit exceeds 2^64-1: with v at 1844674407370955161, the digit 5 still fits
    // and 6 does not.
    return v >= max / 10 && (v > max / 10 || digit > max % 10);
  }

  // A floating-point number from the text [start, idx_).
  bool float_from_text(std::size_t start, bool positive, double& out) {
    const char* b = reinterpret_cast<const char*>(p_ + start);
    const char* e = reinterpret_cast<const char*>(p_ + idx_);
    double v = 0;
    // The text includes any minus sign and the whole exponent, so std::from_chars sees exactly
    // what the document wrote.
    auto r = std::from_chars(b, e, v);
    if (r.ec == std::errc::result_out_of_range) {
      if (magnitude_too_large(std::string_view(b, static_cast<std::size_t>(e - b)))) {
        return fail_at(Code::NumberOutOfRange);
      }
      // An underflow becomes a zero that keeps the number's sign, as in "-1e-400", which gives
      // -0.0.
      v = positive ? 0.0 : -0.0;
    } else if (std::isinf(v)) {
      return fail_at(Code::NumberOutOfRange);
    }
    out = v;
    return true;
  }

  // The exponent digits are summed only to spot one beyond 32 bits; otherwise the value comes from
  // parsing the whole text again.
  bool parse_exponent(std::size_t start, bool positive, bool zero_significand, double& out) {
    eat();
    bool positive_exp = true;
    const int sign = peek();
    if (sign == '+' || sign == '-') {
      positive_exp = sign == '+';
      eat();
    }
    const int first = next();
    if (first < 0) return fail_at(Code::EofValue);
    if (first < '0' || first > '9') return fail_at(Code::InvalidNumber);
    std::int32_t exp = first - '0';
    for (int c = peek(); c >= '0' && c <= '9'; c = peek()) {
      eat();
      const int digit = c - '0';
      constexpr std::int32_t max = 2147483647;
      // An exponent above 2147483647: a positive one with a nonzero significand can only overflow;
      // a negative one, or any exponent of a zero significand, gives a signed zero, and its
      // remaining digits are skipped.
      if (exp >= max / 10 && (exp > max / 10 || digit > max % 10)) {
        // An exponent beyond 32 bits: infinite unless the number is zero or the exponent negative.
        if (!zero_significand && positive_exp) return fail_at(Code::NumberOutOfRange);
        for (c = peek(); c >= '0' && c <= '9'; c = peek()) eat();
        out = positive ? 0.0 : -0.0;
        return true;
      }
      exp = exp * 10 + digit;
    }
    return float_from_text(start, positive, out);
  }

  bool parse_decimal(std::size_t start, bool positive, bool zero_significand, double& out) {
    eat();
    bool any = false;
    for (int c = peek(); c >= '0' && c <= '9'; c = peek()) {
      // Any nonzero fraction digit makes the significand nonzero: "0.0e99999999999" is zero, but
      // "0.1e99999999999" is out of range.
      if (c != '0') zero_significand = false;
      eat();
      any = true;
    }
    // A point needs at least one digit after it: "1." fails at the byte after the point, or with
    // EOF at the end of input.
    if (!any) return fail_peek(peek() < 0 ? Code::EofValue : Code::InvalidNumber);
    const int c = peek();
    if (c == 'e' || c == 'E') return parse_exponent(start, positive, zero_significand, out);
    return float_from_text(start, positive, out);
  }

  // A number whose sign (if any) was taken; `start` is where its text begins.
  bool parse_integer(std::size_t start, bool positive, Number& out) {
    const int first = next();
    if (first < 0) return fail_at(Code::EofValue);
    std::uint64_t significand = 0;
    if (first == '0') {
      const int c = peek();
      // A leading zero may not be followed by a digit: "01" fails at the '1'.
      if (c >= '0' && c <= '9') return fail_peek(Code::InvalidNumber);
    } else if (first >= '1' && first <= '9') {
      significand = static_cast<std::uint64_t>(first - '0');
      for (int c = peek(); c >= '0' && c <= '9'; c = peek()) {
        const auto digit = static_cast<unsigned>(c - '0');
        // Past 2^64-1 the remaining integer digits are skipped and the whole text is read as a
        // double; the significand counts as nonzero because its first digit was 1 to 9.
        if (digits_overflow(significand, digit)) {
          // Beyond 64 bits: a floating-point number.
          for (c = peek(); c >= '0' && c <= '9'; c = peek()) eat();
          out.tag = Number::Tag::F64;
          if (c == '.') return parse_decimal(start, positive, false, out.f);
          if (c == 'e' || c == 'E') return parse_exponent(start, positive, false, out.f);
          return float_from_text(start, positive, out.f);
        }
        eat();
        significand = significand * 10 + digit;
      }
    } else {
      return fail_at(Code::InvalidNumber);
    }
    const int c = peek();
    if (c == '.' || c == 'e' || c == 'E') {
      out.tag = Number::Tag::F64;
      if (c == '.') return parse_decimal(start, positive, significand == 0, out.f);
      return parse_exponent(start, positive, significand == 0, out.f);
    }
    // Non-negative integers stay U64. Negative ones are I64 when they fit: "-9223372036854775808"
    // has a significand of 2^63 and still fits, while "-9223372036854775809" and "-0" become F64.
    if (positive) {
      out.tag = Number::Tag::U64;
      out.u = significand;
    } else if (significand == 0 || significand > (std::uint64_t{1} << 63)) {
      // -0, and negative integers below the signed range, are floating-point numbers.
      out.tag = Number::Tag::F64;
      out.f = -static_cast<double>(significand);
    } else {
      out.tag = Number::Tag::I64;
      // Two's complement in unsigned arithmetic avoids overflowing when the significand is 2^63.
      out.i = static_cast<std::int64_t>(~significand + 1);
    }
    return true;
  }

  // A number at the current byte, which is `-` or a digit.
  bool parse_number(Number& out) {
    // start includes the minus sign, so the float path parses the signed text.
    const std::size_t start = idx_;
    const bool positive = peek() != '-';
    if (!positive) eat();
    return parse_integer(start, positive, out);
  }

  bool ignore_exponent() {
    eat();
    const int sign = peek();
    if (sign == '+' || sign == '-') eat();
    // At the end of input the missing digit is reported as an invalid number, not as EOF.
    const int first = idx_ < n_ ? p_[idx_++] : 0;
    if (first < '0' || first > '9') return fail_at(Code::InvalidNumber);
    for (int c = peek(); c >= '0' && c <= '9'; c = peek()) eat();
    return true;
  }

  // Follows the number grammar without building a value, so a skipped number is never out of
  // range.
  bool ignore_number() {
    if (peek() == '-') eat();
    const int first = idx_ < n_ ? p_[idx_++] : 0;
    if (first == '0') {
      const int c = peek();
      if (c >= '0' && c <= '9') return fail_peek(Code::InvalidNumber);
    } else if (first >= '1' && first <= '9') {
      for (int c = peek(); c >= '0' && c <= '9'; c = peek()) eat();
    } else {
      return fail_at(Code::InvalidNumber);
    }
    int c = peek();
    if (c == '.') {
      eat();
      bool any = false;
      for (c = peek(); c >= '0' && c <= '9'; c = peek()) {
        eat();
        any = true;
      }
      if (!any) return fail_peek(Code::InvalidNumber);
      c = peek();
    }
    if (c == 'e' || c == 'E') return ignore_exponent();
    return true;
  }

  // ---- values that are skipped: no recursion and no use of the nesting allowance
  bool ignore_value() {
    // Skips one value without recursion. `enclosing` is the container that the value about to be
    // read sits in, frames_ holds the containers outside it, and `frame` is the container whose
    // comma or closer comes next. Tracing {"a":[1]}: '{' opens a frame and key "a" is read; '['
    // pushes '{'; after 1, ']' closes and '{' is popped; '}' closes and the stack is empty, so it
    // returns true.
    frames_.clear();
    int enclosing = -1;
    for (;;) {
      const int c = ws();
      int frame = -1;
      switch (c) {
        case -1: return fail_peek(Code::EofValue);
        case 'n': eat(); if (!parse_ident("ull")) return false; break;
        case 't': eat(); if (!parse_ident("rue")) return false; break;
        case 'f': eat(); if (!parse_ident("alse")) return false; break;
        case '"': eat(); if (!ignore_str()) return false; break;
        case '[':
        case '{':
          // A new container nests inside the current one, which is saved until the new one closes.
          if (enclosing >= 0) frames_.push_back(static_cast<unsigned char>(enclosing));
          enclosing = -1;
          eat();
          frame = c;
          break;
        default:
          if (c == '-' || (c >= '0' && c <= '9')) {
            if (!ignore_number()) return false;
            break;
          }
          return fail_peek(Code::ExpectedValue);
      }
      bool accept_comma = false;
      // A scalar has ended: the container it sat in is next, and a comma is allowed after it.
      if (frame < 0) {
        if (enclosing >= 0) {
          frame = enclosing;
          enclosing = -1;
        } else if (!frames_.empty()) {
          frame = frames_.back();
          frames_.pop_back();
        } else {
          // A scalar at the top level: nothing is left to close.
          return true;
        }
        accept_comma = true;
      }
      // Closers may end several containers in a row; a comma leads to the next entry. Just after
      // an opening bracket, accept_comma is false, so a closer ends the empty container and any
      // other byte starts the first entry.
      for (;;) {
        const int b = ws();
        if (b == ',' && accept_comma) {
          eat();
          break;
        }
        if (b < 0) return fail_peek(frame == '[' ? Code::EofList : Code::EofObject);
        if (!((b == ']' && frame == '[') || (b == '}' && frame == '{'))) {
          if (accept_comma) {
            // After an entry only a comma or the matching closer may follow: "[1 2]" reports
            // expected `,` or `]` at the '2'.
            return fail_peek(frame == '[' ? Code::ExpectedListCommaOrEnd : Code::ExpectedObjectCommaOrEnd);
          }
          break;
        }
        eat();
        if (frames_.empty()) return true;
        frame = frames_.back();
        frames_.pop_back();
        accept_comma = true;
      }
      // Each entry of an object starts with a string key and a colon.
      if (frame == '{') {
        const int q = ws();
        if (q != '"') return fail_peek(q < 0 ? Code::EofObject : Code::KeyMustBeString);
        eat();
        if (!ignore_str()) return false;
        const int colon = ws();
        if (colon != ':') return fail_peek(colon < 0 ? Code::EofObject : Code::ExpectedColon);
        eat();
      }
      // The next value read belongs to this frame.
      enclosing = frame;
    }
  }

  // ---- the wrong JSON type where a kind was expected: the value is read to name it
  bool invalid_type_here(const std::string& expected) {
    // Reads a scalar in full so the message can quote it, then fix() places the fault after it:
    // the input 5 where a string is expected gives "invalid type: integer `5`, expected a string".
    // A container is named by its bracket without being read, so the fault points before that
    // bracket.
    std::string found;
    const int c = peek();
    switch (c) {
      case 'n': eat(); if (!parse_ident("ull")) return false; found = "null"; break;
      case 't': eat(); if (!parse_ident("rue")) return false; found = describe_bool(true); break;
      case 'f': eat(); if (!parse_ident("alse")) return false; found = describe_bool(false); break;
      case '"': {
        eat();
        std::string s;
        if (!parse_str(s)) return false;
        found = describe_string(s);
        break;
      }
      case '[': found = "sequence"; break;
      case '{': found = "map"; break;
      default: {
        if (c == '-' || (c >= '0' && c <= '9')) {
          Number num;
          if (!parse_number(num)) return false;
          found = describe(num);
          break;
        }
        // No JSON value starts with this byte.
        return fail_peek(Code::ExpectedValue);
      }
    }
    fail(invalid_type(found, expected));
    return fix();
  }

  // ---- kinds
  bool read_string(std::string& out) {
    const int c = ws();
    if (c < 0) return fail_peek(Code::EofValue);
    if (c != '"') return invalid_type_here("a string");
    eat();
    return parse_str(out);
  }

  bool read_uuid(Uuid& out) {
    const int c = ws();
    if (c < 0) return fail_peek(Code::EofValue);
    if (c != '"') return invalid_type_here("a formatted UUID string");
    eat();
    // key_ serves as a scratch buffer; its contents are not needed after this value.
    if (!parse_str(key_)) return false;
    auto u = Uuid::parse(key_);
    if (!u) {
      // A malformed UUID is reported at the place after its closing quote.
      fail(uuid_failure(u.error()));
      return fix();
    }
    out = *u;
    return true;
  }

  bool read_bool(bool& out) {
    const int c = ws();
    if (c < 0) return fail_peek(Code::EofValue);
    if (c == 't') {
      eat();
      out = true;
      return parse_ident("rue");
    }
    if (c == 'f') {
      eat();
      out = false;
      return parse_ident("alse");
    }
    return invalid_type_here("a boolean");
  }

  bool read_number(const Type& type, void* out) {
    const int c = ws();
    if (c < 0) return fail_peek(Code::EofValue);
    // expecting() names the number kind, as in "invalid type: string \"x\", expected u32".
    if (c != '-' && (c < '0' || c > '9')) return invalid_type_here(expecting(type));
    Number num;
    if (!parse_number(num)) return false;
    std::string message;
    bool ok = true;
    // Range and kind checks are left to store_*: -1 into u32 fails as an invalid value, and 1.5
    // into i64 as an invalid type.
    switch (num.tag) {
      case Number::Tag::U64: ok = store_unsigned(type.kind, num.u, out, message); break;
      case Number::Tag::I64: ok = store_signed(type.kind, num.i, out, message); break;
      case Number::Tag::F64: ok = store_float(type.kind, num.f, out, message); break;
    }
    if (!ok) {
      fail(std::move(message));
      return fix();
    }
    return true;
  }

  // Raw values and collected content: any JSON, nested containers counted against the allowance.
  template <class Tree> bool read_tree(Tree& out) {
    // One reader for two trees: Value for raw JSON, and Content, which keeps object members in
    // order with repeated keys included.
    constexpr bool raw = std::is_same_v<Tree, Value>;
    const int c = ws();
    switch (c) {
      case -1: return fail_peek(Code::EofValue);
      case 'n':
        eat();
        if (!parse_ident("ull")) return false;
        if constexpr (raw) out = nullptr; else out.tag = Content::Tag::Null;
        return true;
      case 't':
      case 'f':
        eat();
        if (!parse_ident(c == 't' ? "rue" : "alse")) return false;
        if constexpr (raw) {
          out = c == 't';
        } else {
          out.tag = Content::Tag::Bool;
          out.b = c == 't';
        }
        return true;
      case '"': {
        eat();
        std::string s;
        if (!parse_str(s)) return false;
        if constexpr (raw) {
          out = std::move(s);
        } else {
          out.tag = Content::Tag::String;
          out.s = std::move(s);
        }
        return true;
      }
      case '[': {
        // Used only when building a Value; for Content, elements go straight into out.seq.
        [[maybe_unused]] Value::Array items;
        if constexpr (!raw) out.tag = Content::Tag::Seq;
        const bool ok = enter_container(c, [&] {
          return elements([&] {
            if constexpr (raw) return read_tree(items.emplace_back()); else return read_tree(out.seq.emplace_back());
          });
        });
        // Assigned even when an element failed; the caller stops reading on false anyway.
        if constexpr (raw) out = std::move(items);
        return ok;
      }
      case '{': {
        [[maybe_unused]] Value::Object object;
        if constexpr (!raw) out.tag = Content::Tag::Map;
        const bool ok = enter_container(c, [&] {
          return members([&] {
            if constexpr (raw) {
              // key_ is copied before the colon and value are read, because reading a nested
              // object overwrites key_.
              std::string key = key_;
              Value member;
              if (!parse_object_colon() || !read_tree(member)) return false;
              // A key given twice leaves the later value in the Value object; the Content branch
              // keeps both members.
              object.insert_or_assign(std::move(key), std::move(member));
              return true;
            } else {
              // The member is pushed with its key first and its value is read in place, so key_ is
              // not needed after the value is read.
              out.map.push_back(Content::Member{key_, Content{}});
              return parse_object_colon() && read_tree(out.map.back().value);
            }
          });
        });
        if constexpr (raw) out = std::move(object);
        return ok;
      }
      default: {
        if (c != '-' && (c < '0' || c > '9')) return fail_peek(Code::ExpectedValue);
        Number num;
        if (!parse_number(num)) return false;
        if constexpr (raw) {
          switch (num.tag) {
            case Number::Tag::U64: out = num.u; break;
            case Number::Tag::I64: out = num.i; break;
            case Number::Tag::F64: out = num.f; break;
          }
        } else {
          out.tag = num.tag == Number::Tag::U64 ? Content::Tag::U64
                    : num.tag == Number::Tag::I64 ? Content::Tag::I64 : Content::Tag::F64;
          // All three number fields are copied, but only the one matching the tag is meaningful.
          out.u = num.u;
          out.i = num.i;
          out.f = num.f;
        }
        return true;
      }
    }
  }

  bool read_optional(const OptionalOps& ops, void* out) {
    // Only a literal null empties the optional; anything else, including the end of input, is read
    // by the inner kind, which reports the fault.
    if (ws() == 'n') {
      eat();
      if (!parse_ident("ull")) return false;
      ops.reset(out);
      return true;
    }
    return read(*ops.inner, ops.emplace(out));
  }

  bool read_seq(const SeqOps& ops, void* out) {
    return container('[', "a sequence", [&] {
      // The sequence is emptied only after its '[' was accepted, so a wrong type leaves the old
      // contents untouched.
      ops.clear(out);
      return elements([&] { return read(*ops.elem, ops.push(out)); });
    });
  }

  bool read_fixed_array(const FixedArrayOps& ops, void* out) {
    const std::string expected = expecting(Type{Kind::FixedArray, &ops});
    return container('[', expected, [&] {
      bool first = true;
      for (std::size_t i = 0; i < ops.size; ++i) {
        bool has = false;
        if (!next_element(first, has)) return false;
        // Too few elements: [1] read into an array of three gives "invalid length 1, expected an
        // array of length 3", positioned after the ']' once the array has closed.
        if (!has) return fail(invalid_length(i, expected));
        if (!read(*ops.elem, ops.at(out, i))) return false;
      }
      return true;
    });
  }

  bool read_map(const MapOps& ops, void* out) {
    return container('{', "a map", [&] {
      ops.clear(out);
      return members([&] {
        // A string key goes into the map's slot for key_ after the colon; for UUID keys the key is
        // parsed first, and a malformed one fails before its colon is read.
        if (ops.key == KeyKind::String) return parse_object_colon() && read(*ops.value, ops.slot(out, &key_));
        auto u = Uuid::parse(key_);
        if (!u) return fail(uuid_failure(u.error()));
        return parse_object_colon() && read(*ops.value, ops.slot(out, &*u));
      });
    });
  }

  bool record_members(const RecordOps& r, void* out) {
    // Marks which fields were seen; records with up to 32 fields use the array on the stack.
    bool small[32] = {};
    std::unique_ptr<bool[]> large;
    bool* seen = small;
    if (r.count > 32) {
      large = std::make_unique<bool[]>(r.count);
      seen = large.get();
    }
    const bool ok = members([&] {
      std::size_t i = 0;
      while (i < r.count && r.fields[i].key != key_) ++i;
      // Members whose key matches no field are skipped without binding, and they do not count
      // against the nesting allowance.
      if (i == r.count) return parse_object_colon() && ignore_value();
      // A field given twice fails at its second key, before its colon is read.
      if (seen[i]) return fail(duplicate_field(r.fields[i].key));
      seen[i] = true;
      return parse_object_colon() && read(*r.fields[i].type, r.fields[i].member(out));
    });
    if (!ok) return false;
    for (std::size_t i = 0; i < r.count; ++i) {
      if (seen[i]) continue;
      const FieldInfo& f = r.fields[i];
      if (f.absent == Absent::Required) return fail(missing_field(f.key));
      // For unseen fields: Required fails, Defaulted keeps the value set by r.reset(), and
      // Optional and OptionalDefaulted are reset to none; their members are std::optional, so the
      // OptionalOps cast holds.
      if (f.absent != Absent::Defaulted) static_cast<const OptionalOps*>(f.type->ops)->reset(f.member(out));
    }
    return true;
  }

  bool record_elements(const RecordOps& r, void* out) {
    // Records marked object_only refuse the array form, naming it "sequence".
    if (r.object_only) return fail(invalid_type("sequence", expecting(Type{Kind::Record, &r})));
    bool first = true;
    std::size_t held = 0;
    // In the array form, fields are taken by position. When elements run out, Required and
    // Optional fields fail: [x] for a three-field record whose second field is Required gives
    // "invalid length 1, expected struct T with 3 elements". Surplus elements are left for
    // close_seq, which reports them.
    for (std::size_t i = 0; i < r.count; ++i) {
      const FieldInfo& f = r.fields[i];
      bool has = false;
      if (!next_element(first, has)) return false;
      if (!has) {
        if (f.absent == Absent::Required || f.absent == Absent::Optional) {
          return fail(invalid_length(held, record_length_expected(r)));
        }
        if (f.absent == Absent::OptionalDefaulted) static_cast<const OptionalOps*>(f.type->ops)->reset(f.member(out));
        continue;
      }
      if (!read(*f.type, f.member(out))) return false;
      ++held;
    }
    return true;
  }

  bool read_record(const RecordOps& r, void* out) {
    const int c = ws();
    if (c < 0) return fail_peek(Code::EofValue);
    if (c != '[' && c != '{') return invalid_type_here(expecting(Type{Kind::Record, &r}));
    return enter_container(c, [&] {
      // The record is reset only after its bracket was accepted, so Defaulted fields hold their
      // defaults before members overwrite them.
      r.reset(out);
      return c == '[' ? record_elements(r, out) : record_members(r, out);
    });
  }

  // A variant name as a string, for unit enums and tags; unknown names fail after the closing quote.
  bool read_variant_name(const std::string_view* names, std::size_t count, std::size_t& index) {
    const int c = ws();
    if (c < 0) return fail_peek(Code::EofValue);
    if (c != '"') return invalid_type_here("variant identifier");
    eat();
    // The name is read in full first, so an unknown name is reported after its closing quote,
    // through fix().
    if (!parse_str(key_)) return false;
    index = 0;
    while (index < count && names[index] != key_) ++index;
    if (index == count) {
      fail(unknown_variant(key_, names, count));
      return fix();
    }
    return true;
  }

  // A unit variant comes either as its name alone, "A", or as an object with one member whose
  // value is null: {"A":null}.
  bool read_unit_enum(const UnitEnumOps& ops, void* out) {
    const int c = ws();
    if (c < 0) return fail_peek(Code::EofValue);
    std::size_t index = 0;
    if (c == '"') {
      if (!read_variant_name(ops.names, ops.count, index)) return false;
      ops.set(out, index);
      return true;
    }
    if (c != '{') return fail_peek(Code::ExpectedValue);
    // The object form handles its own bracket, so it enters and leaves the nesting count by hand.
    if (!enter()) return false;
    eat();
    const int k = ws();
    if (k < 0) return fail_peek(Code::EofValue);
    // An empty object names no variant and fails as expected value.
    if (k == '}') return fail_peek(Code::ExpectedValue);
    if (k != '"') return fail_peek(Code::KeyMustBeString);
    if (!read_variant_name(ops.names, ops.count, index) || !parse_object_colon()) return false;
    // The value of a unit variant is null.
    const int v = ws();
    if (v < 0) return fail_peek(Code::EofValue);
    if (v != 'n') return invalid_type_here("unit");
    eat();
    if (!parse_ident("ull")) return false;
    leave();
    const int close = ws();
    // The closing brace must come right after the null; a second member fails here.
    if (close != '}') return fail_at(close < 0 ? Code::EofObject : Code::ExpectedValue);
    eat();
    ops.set(out, index);
    return true;
  }

  // Collects every member except the tag into `rest` as a map, in document order; the tag may
  // appear at any position among the members, but only once.
  bool tagged_members(const VariantOps& ops, std::size_t& index, Content& rest) {
    bool tagged = false;
    rest.tag = Content::Tag::Map;
    const bool ok = members([&] {
      if (key_ != ops.tag) {
        rest.map.push_back(Content::Member{key_, Content{}});
        return parse_object_colon() && read_tree(rest.map.back().value);
      }
      if (tagged) return fail(duplicate_field(ops.tag));
      tagged = true;
      return parse_object_colon() && read_variant_name(ops.names, ops.count, index);
    });
    if (!ok) return false;
    if (!tagged) return fail(missing_field(ops.tag));
    return true;
  }

  // In the array form the first element is the variant name and the rest are collected as a
  // sequence; "[]" fails as a missing tag field.
  bool tagged_elements(const VariantOps& ops, std::size_t& index, Content& rest) {
    rest.tag = Content::Tag::Seq;
    bool first = true;
    bool has = false;
    if (!next_element(first, has)) return false;
    if (!has) return fail(missing_field(ops.tag));
    if (!read_variant_name(ops.names, ops.count, index)) return false;
    for (;;) {
      if (!next_element(first, has)) return false;
      if (!has) return true;
      if (!read_tree(rest.seq.emplace_back())) return false;
    }
  }

  // The whole container is collected before binding, since the tag can come after the members that
  // depend on it.
  bool read_tagged(const VariantOps& ops, void* out) {
    const int c = ws();
    if (c < 0) return fail_peek(Code::EofValue);
    const std::string expected = expecting(Type{Kind::Tagged, &ops});
    if (c != '[' && c != '{') return invalid_type_here(expected);
    std::size_t index = 0;
    Content rest;
    const bool ok = enter_container(c, [&] {
      return c == '[' ? tagged_elements(ops, index, rest) : tagged_members(ops, index, rest);
    });
    if (!ok) return false;
    // The variant's own fields come from what was collected, so their faults carry no position here.
    return bind_content(rest, *ops.alternatives[index], ops.emplace(out, index), error);
  }

  // Collects the value once, then tries each alternative in declared order. The first alternative
  // that binds wins, and the errors of those that fail are dropped; if none binds, the message
  // names the enum and has no position.
  bool read_untagged(const VariantOps& ops, void* out) {
    Content content;
    if (!read_tree(content)) return false;
    for (std::size_t i = 0; i < ops.count; ++i) {
      JsonError ignored;
      if (bind_content(content, *ops.alternatives[i], ops.emplace(out, i), ignored)) return true;
    }
    return fail(fmt::format("data did not match any variant of untagged enum {}", ops.name));
  }

  // The conversion's own position is dropped, so the fault is given where reading stands after the
  // raw value.
  bool read_custom(const CustomOps& ops, void* out) {
    Value v;
    if (!read_tree(v)) return false;
    if (ops.from_value(v, out, error)) return true;
    error.position.reset();
    return false;
  }
};

// type.ops is cast to the ops struct that matches the kind; each case trusts that pairing.
bool Parser::read(const Type& type, void* out) {
  switch (type.kind) {
    case Kind::String: return read_string(*static_cast<std::string*>(out));
    case Kind::Bool: return read_bool(*static_cast<bool*>(out));
    case Kind::U32:
    case Kind::U64:
    case Kind::I64:
    case Kind::F32:
    case Kind::F64: return read_number(type, out);
    case Kind::Uuid: return read_uuid(*static_cast<Uuid*>(out));
    case Kind::Value: return read_tree(*static_cast<Value*>(out));
    case Kind::Unbound: {
      Content content;
      if (!read_tree(content)) return false;
      UnboundAccess::set(*static_cast<Unbound*>(out), std::move(content));
      return true;
    }
    case Kind::Seq: return read_seq(*static_cast<const SeqOps*>(type.ops), out);
    case Kind::FixedArray: return read_fixed_array(*static_cast<const FixedArrayOps*>(type.ops), out);
    case Kind::Map: return read_map(*static_cast<const MapOps*>(type.ops), out);
    case Kind::Optional: return read_optional(*static_cast<const OptionalOps*>(type.ops), out);
    case Kind::Record: return read_record(*static_cast<const RecordOps*>(type.ops), out);
    case Kind::UnitEnum: return read_unit_enum(*static_cast<const UnitEnumOps*>(type.ops), out);
    case Kind::Tagged: return read_tagged(*static_cast<const VariantOps*>(type.ops), out);
    case Kind::Untagged: return read_untagged(*static_cast<const VariantOps*>(type.ops), out);
    case Kind::Custom: return read_custom(*static_cast<const CustomOps*>(type.ops), out);
  }
  return false;
}

}  // namespace

std::optional<JsonError> read_document(std::string_view input, bool check_utf8, const Type& type, void* out) {
  Parser parser(input, check_utf8);
  if (parser.read(type, out) && parser.end()) return std::nullopt;
  // A fault found while binding what a tagged or untagged enum collected has no position of its own;
  // at the top of the document it takes the place where reading stopped, like any other fault.
  parser.fix();
  return std::move(parser.error);
}

}  // namespace tess::json::detail
