/*
 * Renders a CoreError three ways by visiting its variant: core_error_display builds the English
 * message, error_code picks the static code, and core_error_debug spells out the alternative's
 * name and quoted fields. Equality is built on that debug text. IoSource carries either an OS
 * error number, whose text is looked up when a message is made, or a kind text, and the io_error
 * helpers build the Io alternative from either. Each visit has one lambda per alternative, so a
 * new alternative in the Variant must gain a lambda in all three visits before the code compiles.
 */
#include "error/core_error.hpp"

#include <fmt/format.h>

#include "platform/os_error.hpp"

namespace tess {

// A numbered source keeps an empty kind; message and debug_source ignore kind whenever os_code is
// set.
IoSource IoSource::os(int code) { return IoSource{code, {}}; }
IoSource IoSource::of_kind(std::string text) { return IoSource{std::nullopt, std::move(text)}; }

// With no number the kind text is returned as is; otherwise the OS text is followed by the number,
// so code 2 gives "<text for 2> (os error 2)".
std::string IoSource::message() const {
  if (!os_code) return kind;
  return fmt::format("{} (os error {})", platform::os_error_text(*os_code), *os_code);
}

namespace {

// Merges the lambdas given to std::visit into one callable whose operator() overloads choose by
// the alternative's type; the deduction guide below lets Overload{...} deduce the lambda types.
template <class... F> struct Overload : F... { using F::operator()...; };
template <class... F> Overload(F...) -> Overload<F...>;

// Wraps the text in double quotes and puts a backslash before each quote and backslash, so a"b
// becomes "a\"b"; control characters pass unchanged.
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

std::string debug_source(const IoSource& s) {
  if (s.os_code) {
    return fmt::format("Os {{ code: {}, message: {} }}", *s.os_code,
                       quoted(platform::os_error_text(*s.os_code)));
  }
  return fmt::format("Kind({})", quoted(s.kind));
}

}  // namespace

// Two errors are equal when they hold the same alternative and their debug texts match, so fields
// are compared through their rendered text; for Io with a number, the looked-up OS text is part of
// what is compared.
bool operator==(const CoreError& a, const CoreError& b) {
  return a.value_.index() == b.value_.index() && core_error_debug(a) == core_error_debug(b);
}

std::string core_error_display(const CoreError& e) {
  using namespace error;
  return std::visit(
      Overload{
          [](const Network& v) { return fmt::format("network error: {}", v.description); },
          [](const HttpStatus& v) { return fmt::format("HTTP {} for {}", v.status, v.url); },
          [](const Unreachable& v) { return fmt::format("unreachable: {}", v.text); },
          [](const Integrity& v) {
            return fmt::format("integrity check failed for {}: expected {}, got {}", v.path.string(),
                               v.expected, v.actual);
          },
          [](const Io& v) { return fmt::format("io error at {}: {}", v.path.string(), v.source.message()); },
          [](const InvalidData& v) { return fmt::format("invalid data: {}", v.text); },
          [](const UnknownVersion& v) { return fmt::format("unknown Minecraft version: {}", v.version); },
          [](const JavaUnavailable& v) {
            return fmt::format("java runtime '{}' is not available for this platform", v.component);
          },
          [](const Account& v) { return fmt::format("account error: {}", v.text); },
          [](const Keyring& v) { return fmt::format("keyring unavailable: {}", v.text); },
          [](const Launch& v) { return fmt::format("launch error: {}", v.text); },
          [](const Mods& v) { return fmt::format("mods error: {}", v.text); },
          [](const DiskFull& v) {
            return fmt::format("not enough disk space: {} MiB needed, {} MiB free", v.needed_mb, v.free_mb);
          },
          [](const Antivirus& v) { return fmt::format("blocked by antivirus: {}", v.path.string()); },
          [](const Cancelled&) { return std::string("cancelled"); },
      },
      e.value());
}

const char* error_code(const CoreError& e) {
  using namespace error;
  return std::visit(
      Overload{
          [](const Network&) { return "network"; },
          [](const HttpStatus& v) {
            // The order matters: 404 and 429 are caught before the general 4xx range. So 404 gives
            // not_found, 429 gives network, 403 gives invalid_data, and any status outside 400 to
            // 499, such as 503 or 302, gives network.
            if (v.status == 404) return "not_found";
            if (v.status == 429) return "network";
            if (v.status >= 400 && v.status <= 499) return "invalid_data";
            return "network";
          },
          [](const Unreachable&) { return "network"; },
          [](const Integrity&) { return "integrity"; },
          [](const Io& v) {
            // A kind-only source has no number to classify and stays io; a numbered one may become
            // antivirus or disk_full, the same codes as the DiskFull and Antivirus alternatives.
            if (!v.source.os_code) return "io";
            switch (platform::classify_os_error(*v.source.os_code)) {
              case platform::OsErrorClass::Antivirus: return "antivirus";
              case platform::OsErrorClass::DiskFull: return "disk_full";
              case platform::OsErrorClass::Other: break;
            }
            return "io";
          },
          [](const InvalidData&) { return "invalid_data"; },
          [](const UnknownVersion&) { return "unknown_version"; },
          [](const JavaUnavailable&) { return "java"; },
          [](const Account&) { return "account"; },
          [](const Keyring&) { return "keyring_unavailable"; },
          [](const Launch&) { return "launch"; },
          [](const Mods&) { return "mods"; },
          [](const DiskFull&) { return "disk_full"; },
          [](const Antivirus&) { return "antivirus"; },
          [](const Cancelled&) { return "cancelled"; },
      },
      e.value());
}

// Keeps every field, as in HttpStatus { url: "u", status: 404 }. Because operator== compares this
// text, changing a format here changes equality too.
std::string core_error_debug(const CoreError& e) {
  using namespace error;
  return std::visit(
      Overload{
          [](const Network& v) { return fmt::format("Network({})", quoted(v.description)); },
          [](const HttpStatus& v) {
            return fmt::format("HttpStatus {{ url: {}, status: {} }}", quoted(v.url), v.status);
          },
          [](const Unreachable& v) { return fmt::format("Unreachable({})", quoted(v.text)); },
          [](const Integrity& v) {
            return fmt::format("Integrity {{ path: {}, expected: {}, actual: {} }}", quoted(v.path.string()),
                               quoted(v.expected), quoted(v.actual));
          },
          [](const Io& v) {
            return fmt::format("Io {{ path: {}, source: {} }}", quoted(v.path.string()), debug_source(v.source));
          },
          [](const InvalidData& v) { return fmt::format("InvalidData({})", quoted(v.text)); },
          [](const UnknownVersion& v) { return fmt::format("UnknownVersion({})", quoted(v.version)); },
          [](const JavaUnavailable& v) { return fmt::format("JavaUnavailable({})", quoted(v.component)); },
          [](const Account& v) { return fmt::format("Account({})", quoted(v.text)); },
          [](const Keyring& v) { return fmt::format("Keyring({})", quoted(v.text)); },
          [](const Launch& v) { return fmt::format("Launch({})", quoted(v.text)); },
          [](const Mods& v) { return fmt::format("Mods({})", quoted(v.text)); },
          [](const DiskFull& v) {
            return fmt::format("DiskFull {{ needed_mb: {}, free_mb: {} }}", v.needed_mb, v.free_mb);
          },
          [](const Antivirus& v) { return fmt::format("Antivirus {{ path: {} }}", quoted(v.path.string())); },
          [](const Cancelled&) { return std::string("Cancelled"); },
      },
      e.value());
}

CoreError http_status_error(std::string url, std::uint16_t status) {
  return error::HttpStatus{std::move(url), status};
}

CoreError io_error(const std::filesystem::path& path, int os_code) {
  return error::Io{path, IoSource::os(os_code)};
}

// Only ec.value() is kept, so the category plays no part; the text later comes from os_error_text
// of that number, as with the int overload.
CoreError io_error(const std::filesystem::path& path, const std::error_code& ec) {
  return error::Io{path, IoSource::os(ec.value())};
}

CoreError io_error_kind(const std::filesystem::path& path, std::string kind) {
  return error::Io{path, IoSource::of_kind(std::move(kind))};
}

CoreError invalid_data(std::string text) { return error::InvalidData{std::move(text)}; }

}  // namespace tess
