#pragma once
// The single error of every core operation. It yields a stable code (for the page) and one English
// message (for the log and the command error); both are part of the product.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace tess {

// The cause of an input/output failure: an operating-system error number, or a failure of a known kind
// that has no number (an unexpected end of file, a file that is not what it should be).
struct IoSource {
  std::optional<int> os_code;
  std::string kind;  // text of a failure without a number

  static IoSource os(int code);
  static IoSource of_kind(std::string text);
  std::string message() const;
};

namespace error {
struct Network { std::string description; };
struct HttpStatus { std::string url; std::uint16_t status; };
struct Unreachable { std::string text; };
struct Integrity { std::filesystem::path path; std::string expected; std::string actual; };
struct Io { std::filesystem::path path; IoSource source; };
struct InvalidData { std::string text; };
struct UnknownVersion { std::string version; };
struct JavaUnavailable { std::string component; };
struct Account { std::string text; };
struct Keyring { std::string text; };
struct Launch { std::string text; };
struct Mods { std::string text; };
struct DiskFull { std::uint64_t needed_mb; std::uint64_t free_mb; };
struct Antivirus { std::filesystem::path path; };
struct Cancelled {};
}  // namespace error

class CoreError {
 public:
  using Variant = std::variant<error::Network, error::HttpStatus, error::Unreachable, error::Integrity,
                               error::Io, error::InvalidData, error::UnknownVersion,
                               error::JavaUnavailable, error::Account, error::Keyring, error::Launch,
                               error::Mods, error::DiskFull, error::Antivirus, error::Cancelled>;

  template <class V>
    requires std::is_constructible_v<Variant, V&&>
  CoreError(V&& v) : value_(std::forward<V>(v)) {}  // NOLINT(google-explicit-constructor)

  const Variant& value() const { return value_; }
  template <class V> bool is() const { return std::holds_alternative<V>(value_); }
  template <class V> const V* get_if() const { return std::get_if<V>(&value_); }

  friend bool operator==(const CoreError& a, const CoreError& b);

 private:
  Variant value_;
};

template <class T> using Result = std::expected<T, CoreError>;
using Status = std::expected<void, CoreError>;

// The English message of the error.
std::string core_error_display(const CoreError& e);
// The stable snake_case code; a static text that never depends on the message.
const char* error_code(const CoreError& e);
// The variant name and its fields; only for internal failure texts.
std::string core_error_debug(const CoreError& e);

CoreError http_status_error(std::string url, std::uint16_t status);
CoreError io_error(const std::filesystem::path& path, int os_code);
CoreError io_error(const std::filesystem::path& path, const std::error_code& ec);
CoreError io_error_kind(const std::filesystem::path& path, std::string kind);
CoreError invalid_data(std::string text);

// An unexpected value wrapping the error, for `return fail(...)` in functions returning Result<T>.
inline std::unexpected<CoreError> fail(CoreError e) { return std::unexpected<CoreError>(std::move(e)); }

}  // namespace tess
