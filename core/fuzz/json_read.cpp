// libFuzzer target of the JSON reader: whatever the bytes, a read ends in a value or an error (never a
// crash, a hang or a sanitizer report), the two inputs agree, and what the writers produce reads back.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/detail/utf8.hpp"
#include "json/test_types.hpp"

namespace {

using namespace tess::json;
using namespace tess::json::testing;

void require(bool ok) {
  if (!ok) std::abort();
}

template <class T> void round_trip(const T& value) {
  for (bool pretty : {false, true}) {
    const std::string text = pretty ? write_pretty(value) : write_compact(value);
    auto again = read_bytes<T>(text);
    require(again.has_value());
    require(write_compact(*again) == write_compact(value));
  }
  auto bound = from_value<T>(to_value(value));
  require(bound.has_value());
  require(write_compact(*bound) == write_compact(value));
}

template <class T> void check(std::string_view in) {
  auto bytes = read_bytes<T>(in);
  if (bytes) round_trip(*bytes);
  if (tess::json::detail::valid_utf8(in)) {
    auto text = read_text<T>(in);
    require(text.has_value() == bytes.has_value());
    if (!text) require(text.error().to_string() == bytes.error().to_string());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  check<Value>(in);
  check<Account>(in);
  check<AccountsFile>(in);
  check<Settings>(in);
  check<Rules>(in);
  check<Numbers>(in);
  check<Raw>(in);
  check<Lists>(in);
  check<Fixed>(in);
  check<Payload>(in);
  check<std::vector<Entry>>(in);
  check<std::vector<Argument>>(in);
  check<UuidMap<Account>>(in);
  return 0;
}
