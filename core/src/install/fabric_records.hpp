#pragma once
// The Fabric loader profile for one game and loader version, as the Fabric metadata service serves it and
// as the launcher reads back its saved copy.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"

namespace tess::install {

// Plain strings, unlike the conditional arguments of a version file.
struct FabricArguments {
  std::vector<std::string> game;
  std::vector<std::string> jvm;
};

struct FabricLibrary {
  std::string name;  // a Maven coordinate
  std::string url;   // the repository base
  std::optional<std::string> sha1;
  std::optional<std::uint64_t> size;
};

struct FabricProfile {
  std::string id;
  std::string inherits_from;
  std::string main_class;
  FabricArguments arguments;
  std::vector<FabricLibrary> libraries;
};

}  // namespace tess::install

template <>
struct tess::json::Record<tess::install::FabricArguments> {
  using T = tess::install::FabricArguments;
  static constexpr std::string_view name = "FabricArguments";
  static constexpr auto fields =
      std::tuple{field("game", &T::game, Absent::Defaulted), field("jvm", &T::jvm, Absent::Defaulted)};
};

template <>
struct tess::json::Record<tess::install::FabricLibrary> {
  using T = tess::install::FabricLibrary;
  static constexpr std::string_view name = "FabricLibrary";
  static constexpr auto fields =
      std::tuple{field("name", &T::name, Absent::Required), field("url", &T::url, Absent::Required),
                 field("sha1", &T::sha1, Absent::Optional), field("size", &T::size, Absent::Optional)};
};

template <>
struct tess::json::Record<tess::install::FabricProfile> {
  using T = tess::install::FabricProfile;
  static constexpr std::string_view name = "FabricProfile";
  static constexpr auto fields = std::tuple{field("id", &T::id, Absent::Required),
                                            field("inheritsFrom", &T::inherits_from, Absent::Required),
                                            field("mainClass", &T::main_class, Absent::Required),
                                            field("arguments", &T::arguments, Absent::Defaulted),
                                            field("libraries", &T::libraries, Absent::Defaulted)};
};
