#pragma once
// What a pack.mcmeta declares, and how a resource pack's format compares with the game's. A pack names
// its format as a single number, as a range (min_format/max_format, or the older supported_formats in its
// list, number and object forms) or both; the game's format comes from its client jar as (major, minor).

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.hpp"
#include "packs/records.hpp"

namespace tess::packs {

struct PackFormat {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  friend auto operator<=>(const PackFormat&, const PackFormat&) = default;
};

struct PackRange {
  PackFormat min;
  PackFormat max;
  friend bool operator==(const PackRange&, const PackRange&) = default;
};

struct PackMeta {
  std::string description;  // plain text on one line, "" when absent
  std::optional<std::uint32_t> pack_format;
  std::optional<PackRange> range;
  friend bool operator==(const PackMeta&, const PackMeta&) = default;
};

// The value when it is a non-negative integer that fits 32 bits.
std::optional<std::uint32_t> pack_number(const json::Value* value);

// A non-negative integer n is (n, 0); a list is (first, second or 0); an object is (major, minor or 0).
std::optional<PackFormat> parse_pack_format(const json::Value& value);

// None when the text is not JSON, not an object or has no "pack" key. Leading byte order marks are skipped.
std::optional<PackMeta> parse_pack_mcmeta(std::string_view text);

// "unknown" without both; with a range: "newer" below its min, "older" when its max major is below the
// game's major, else "compatible"; with only a number, compared with the game's major.
PackCompat pack_compat(const std::optional<PackMeta>& meta, const std::optional<PackFormat>& game);

}  // namespace tess::packs
