#pragma once
// The game's asset index as the vendor serves it: every object by name, stored under its hash.

#include <cstdint>
#include <string>
#include <string_view>

#include "json/json.hpp"

namespace tess::install {

struct AssetObject {
  std::string hash;
  std::uint64_t size = 0;
};

struct AssetIndex {
  json::HashMap<AssetObject> objects;
};

}  // namespace tess::install

template <>
struct tess::json::Record<tess::install::AssetObject> {
  using T = tess::install::AssetObject;
  static constexpr std::string_view name = "AssetObject";
  static constexpr auto fields =
      std::tuple{field("hash", &T::hash, Absent::Required), field("size", &T::size, Absent::Required)};
};

template <>
struct tess::json::Record<tess::install::AssetIndex> {
  using T = tess::install::AssetIndex;
  static constexpr std::string_view name = "AssetIndex";
  static constexpr auto fields = std::tuple{field("objects", &T::objects, Absent::Required)};
};
