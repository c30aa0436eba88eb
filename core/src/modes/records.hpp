#pragma once
// A game mode of the catalog as the catalog document gives it, the document's envelope and stamp, and the
// form in which the page receives a mode. An array form may leave off the optional fields at its end (a
// mode's art without badge and trailer, an image backdrop without zoom): they are then none.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "accounts/records.hpp"
#include "json/json.hpp"

namespace tess::modes {

struct ServerAddress {
  std::string host;
  std::uint16_t port = 0;

  friend bool operator==(const ServerAddress&, const ServerAddress&) = default;
};

struct ClientMod {
  std::string url;
  std::string sha1;
  std::uint64_t size = 0;

  friend bool operator==(const ClientMod&, const ClientMod&) = default;
};

struct ImageBackdrop {
  std::string src;
  std::string focus = "50% 50%";
  std::optional<float> zoom;

  friend bool operator==(const ImageBackdrop&, const ImageBackdrop&) = default;
};

struct AuroraBackdrop {
  std::string base;
  std::vector<std::string> blobs;

  friend bool operator==(const AuroraBackdrop&, const AuroraBackdrop&) = default;
};

// Tagged by "kind".
struct Backdrop {
  using Variant = std::variant<ImageBackdrop, AuroraBackdrop>;
  Variant value;

  friend bool operator==(const Backdrop&, const Backdrop&) = default;
};

struct ModeArt {
  std::string icon;
  std::optional<std::string> logo;
  std::uint32_t logo_height = 0;
  Backdrop backdrop;
  std::array<std::string, 2> tint;
  std::optional<std::string> badge;
  std::optional<std::string> trailer;

  friend bool operator==(const ModeArt&, const ModeArt&) = default;
};

// The account kinds a mode accepts. Read leniently: the value must be a list, but an element that is not an
// account kind is skipped, so a catalog naming a kind this launcher does not know still loads.
struct AccountKinds {
  std::vector<accounts::AccountKind> kinds{accounts::AccountKind::Microsoft, accounts::AccountKind::Offline};

  friend bool operator==(const AccountKinds&, const AccountKinds&) = default;
};

struct GameMode {
  std::string id;
  std::string name;
  std::string tagline;
  std::string minecraft;
  ServerAddress server;
  AccountKinds accounts;
  std::string accent;
  std::uint32_t recommended_ram_mb = 4096;
  bool available = true;
  std::optional<std::string> players_key;
  std::optional<std::string> news_tag;
  std::optional<ClientMod> client_mod;
  ModeArt art;

  friend bool operator==(const GameMode&, const GameMode&) = default;
};

// The catalog document before its modes are read one by one.
struct RawManifest {
  std::uint32_t schema = 0;
  std::vector<json::Unbound> modes;  // read one by one: a bad mode is dropped alone
};

// The catalog document's freshness, read from the same bytes.
struct Stamp {
  std::uint64_t published = 0;
};

// A mode as the page receives it: without the player-count key, the news tag and the client mod.
struct ModePage {
  std::string id;
  std::string name;
  std::string tagline;
  std::string minecraft;
  ServerAddress server;
  std::vector<accounts::AccountKind> accounts;
  std::string accent;
  std::uint32_t recommended_ram_mb = 0;
  bool available = false;
  ModeArt art;
};

std::expected<RawManifest, json::JsonError> read_raw_manifest_json(std::string_view bytes);
// The `published` stamp alone; 0 when the document has none.
std::expected<std::uint64_t, json::JsonError> read_stamp_json(std::string_view bytes);
// One element of a manifest's `modes`; errors carry no position.
std::expected<GameMode, json::JsonError> game_mode_from(const json::Unbound& element);

ModePage mode_page(const GameMode& mode);

}  // namespace tess::modes

// A TCP port: the one 16-bit number of the core's documents, read with the engine's words for integers.
template <>
struct tess::json::Custom<std::uint16_t> {
  static std::expected<std::uint16_t, JsonError> from_value(const Value& value);
  static Value to_value(std::uint16_t port) { return Value(port); }
};

template <>
struct tess::json::Custom<tess::modes::AccountKinds> {
  static std::expected<tess::modes::AccountKinds, JsonError> from_value(const Value& value);
  static Value to_value(const tess::modes::AccountKinds& kinds);
};

template <>
struct tess::json::Record<tess::modes::ServerAddress> {
  using T = tess::modes::ServerAddress;
  static constexpr std::string_view name = "ServerAddress";
  static constexpr auto fields =
      std::tuple{field("host", &T::host, Absent::Required), field("port", &T::port, Absent::Required)};
};

template <>
struct tess::json::Record<tess::modes::ClientMod> {
  using T = tess::modes::ClientMod;
  static constexpr std::string_view name = "ClientMod";
  static constexpr auto fields =
      std::tuple{field("url", &T::url, Absent::Required), field("sha1", &T::sha1, Absent::Required),
                 field("size", &T::size, Absent::Required)};
};

template <>
struct tess::json::Record<tess::modes::ImageBackdrop> {
  using T = tess::modes::ImageBackdrop;
  static constexpr std::string_view name = "variant Backdrop::Image";
  static constexpr auto fields =
      std::tuple{field("src", &T::src, Absent::Required), field("focus", &T::focus, Absent::Defaulted),
                 field("zoom", &T::zoom, Absent::OptionalDefaulted, WriteNone::Omit)};
};

template <>
struct tess::json::Record<tess::modes::AuroraBackdrop> {
  using T = tess::modes::AuroraBackdrop;
  static constexpr std::string_view name = "variant Backdrop::Aurora";
  static constexpr auto fields =
      std::tuple{field("base", &T::base, Absent::Required), field("blobs", &T::blobs, Absent::Required)};
};

template <>
struct tess::json::TaggedEnum<tess::modes::Backdrop> {
  static constexpr std::string_view name = "Backdrop";
  static constexpr std::string_view tag = "kind";
  static constexpr std::array<std::string_view, 2> names{"image", "aurora"};
};

template <>
struct tess::json::Record<tess::modes::ModeArt> {
  using T = tess::modes::ModeArt;
  static constexpr std::string_view name = "ModeArt";
  static constexpr auto fields =
      std::tuple{field("icon", &T::icon, Absent::Required),
                 field("logo", &T::logo, Absent::Optional, WriteNone::Omit),
                 field("logoHeight", &T::logo_height, Absent::Defaulted),
                 field("backdrop", &T::backdrop, Absent::Required),
                 field("tint", &T::tint, Absent::Required),
                 field("badge", &T::badge, Absent::OptionalDefaulted, WriteNone::Omit),
                 field("trailer", &T::trailer, Absent::OptionalDefaulted, WriteNone::Omit)};
};

template <>
struct tess::json::Record<tess::modes::GameMode> {
  using T = tess::modes::GameMode;
  static constexpr std::string_view name = "GameMode";
  static constexpr auto fields =
      std::tuple{field("id", &T::id, Absent::Required),
                 field("name", &T::name, Absent::Required),
                 field("tagline", &T::tagline, Absent::Required),
                 field("minecraft", &T::minecraft, Absent::Required),
                 field("server", &T::server, Absent::Required),
                 field("accounts", &T::accounts, Absent::Defaulted),
                 field("accent", &T::accent, Absent::Required),
                 field("recommendedRamMb", &T::recommended_ram_mb, Absent::Defaulted),
                 field("available", &T::available, Absent::Defaulted),
                 field("playersKey", &T::players_key, Absent::Optional),
                 field("newsTag", &T::news_tag, Absent::Optional),
                 field("clientMod", &T::client_mod, Absent::Optional),
                 field("art", &T::art, Absent::Required)};
};

template <>
struct tess::json::Record<tess::modes::RawManifest> {
  using T = tess::modes::RawManifest;
  static constexpr std::string_view name = "RawManifest";
  static constexpr auto fields =
      std::tuple{field("schema", &T::schema, Absent::Required), field("modes", &T::modes, Absent::Required)};
};

template <>
struct tess::json::Record<tess::modes::Stamp> {
  using T = tess::modes::Stamp;
  static constexpr std::string_view name = "Stamp";
  static constexpr auto fields = std::tuple{field("published", &T::published, Absent::Defaulted)};
};

template <>
struct tess::json::Record<tess::modes::ModePage> {
  using T = tess::modes::ModePage;
  static constexpr std::string_view name = "ModePage";
  static constexpr auto fields =
      std::tuple{field("id", &T::id, Absent::Required),
                 field("name", &T::name, Absent::Required),
                 field("tagline", &T::tagline, Absent::Required),
                 field("minecraft", &T::minecraft, Absent::Required),
                 field("server", &T::server, Absent::Required),
                 field("accounts", &T::accounts, Absent::Required),
                 field("accent", &T::accent, Absent::Required),
                 field("recommendedRamMb", &T::recommended_ram_mb, Absent::Required),
                 field("available", &T::available, Absent::Required),
                 field("art", &T::art, Absent::Required)};
};
