#pragma once
// A UUID as the JSON engine reads and writes it: 16 bytes, read from any of the four accepted text forms
// and written in the lower-case 8-4-4-4-12 grouping.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace tess::json {

class Uuid {
 public:
  constexpr Uuid() = default;
  constexpr explicit Uuid(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}

  // The plain 32 digits, the hyphenated grouping, that grouping in braces or after "urn:uuid:"; digits
  // in either case. The error is the reason text that follows "UUID parsing failed: ".
  static std::expected<Uuid, std::string> parse(std::string_view text);

  const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }
  bool is_nil() const { return *this == Uuid{}; }
  // 8-4-4-4-12 grouping, lower case.
  std::string to_string() const;

  friend constexpr bool operator==(const Uuid&, const Uuid&) = default;
  friend constexpr auto operator<=>(const Uuid&, const Uuid&) = default;

 private:
  std::array<std::uint8_t, 16> bytes_{};
};

struct UuidHash {
  std::size_t operator()(const Uuid& u) const noexcept;
};

}  // namespace tess::json
