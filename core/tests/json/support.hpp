#pragma once
// Reading helpers of the JSON tests: the outcome of a read as one comparable text.

#include <string>
#include <string_view>

#include "json/test_types.hpp"

namespace tess::json::testing {

// "ok" or the error as the core shows it ("{message} at line {l} column {c}").
template <class T> std::string bytes_outcome(std::string_view in) {
  auto r = read_bytes<T>(in);
  return r ? "ok" : r.error().to_string();
}

template <class T> std::string text_outcome(std::string_view in) {
  auto r = read_text<T>(in);
  return r ? "ok" : r.error().to_string();
}

// Read as a raw value first, then bound: the path of the mode catalog.
template <class T> std::string value_outcome(std::string_view in) {
  auto v = read_bytes<Value>(in);
  if (!v) return v.error().to_string();
  auto r = from_value<T>(*v);
  return r ? "ok" : r.error().to_string();
}

template <class T> T read_ok(std::string_view in) {
  auto r = read_bytes<T>(in);
  if (!r) throw std::runtime_error(r.error().to_string());
  return std::move(*r);
}

}  // namespace tess::json::testing
