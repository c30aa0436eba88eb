#pragma once
// The network account link: replies of the network's web API, of the game services and of the session
// server during the handshake, the player's network profile, and the link's answer to the page.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "json/json.hpp"

namespace tess::accounts {

struct Challenge {
  std::string server_id;
};

struct Opened {
  std::string token;
  std::uint64_t expires_in = 0;
};

// The game profile as the link checks it; its id stays text until the link compares it with the account.
struct Profile {
  std::string id;
  std::string name;
};

// Error bodies: any object reads, with or without its error text.
struct MojangError {
  std::optional<std::string> error;
};

struct ApiError {
  std::optional<std::string> error;
};

struct TessalyRank {
  std::int64_t id = 0;
  std::string name;
  std::optional<std::string> color_html;
  std::optional<std::string> expires_at;

  friend bool operator==(const TessalyRank&, const TessalyRank&) = default;
};

struct TessalyBoost {
  bool active = false;
  std::optional<std::string> until;

  friend bool operator==(const TessalyBoost&, const TessalyBoost&) = default;
};

struct TessalyLeveling {
  std::int64_t level = 0;
  std::int64_t experience = 0;
  std::int64_t required_experience = 0;

  friend bool operator==(const TessalyLeveling&, const TessalyLeveling&) = default;
};

struct TessalyClan {
  std::string name;
  std::optional<std::string> tag;

  friend bool operator==(const TessalyClan&, const TessalyClan&) = default;
};

// Read from "/launcher/me" and handed to the page unchanged (absent values as null).
struct TessalyProfile {
  json::Uuid uuid;
  std::string name;
  std::int64_t quelt = 0;
  std::int64_t credits = 0;
  TessalyRank rank;
  TessalyBoost boost;
  TessalyLeveling leveling;
  std::optional<TessalyClan> clan;

  friend bool operator==(const TessalyProfile&, const TessalyProfile&) = default;
};

struct MeResponse {
  TessalyProfile player;
};

// What the page learns of an account's place on the network, tagged by "state".
struct LinkOffline {};
struct LinkNotMember {};
struct LinkMember {
  TessalyProfile profile;
};
struct AccountLink {
  using Variant = std::variant<LinkOffline, LinkNotMember, LinkMember>;
  Variant value;
};

}  // namespace tess::accounts

template <>
struct tess::json::Record<tess::accounts::Challenge> {
  using T = tess::accounts::Challenge;
  static constexpr std::string_view name = "Challenge";
  static constexpr auto fields = std::tuple{field("serverId", &T::server_id, Absent::Required)};
};

template <>
struct tess::json::Record<tess::accounts::Opened> {
  using T = tess::accounts::Opened;
  static constexpr std::string_view name = "Opened";
  static constexpr auto fields = std::tuple{field("token", &T::token, Absent::Required),
                                            field("expiresIn", &T::expires_in, Absent::Required)};
};

template <>
struct tess::json::Record<tess::accounts::Profile> {
  using T = tess::accounts::Profile;
  static constexpr std::string_view name = "Profile";
  static constexpr auto fields =
      std::tuple{field("id", &T::id, Absent::Required), field("name", &T::name, Absent::Required)};
};

template <>
struct tess::json::Record<tess::accounts::MojangError> {
  using T = tess::accounts::MojangError;
  static constexpr std::string_view name = "MojangError";
  static constexpr auto fields = std::tuple{field("error", &T::error, Absent::Optional)};
};

template <>
struct tess::json::Record<tess::accounts::ApiError> {
  using T = tess::accounts::ApiError;
  static constexpr std::string_view name = "ApiError";
  static constexpr auto fields = std::tuple{field("error", &T::error, Absent::Optional)};
};

template <>
struct tess::json::Record<tess::accounts::TessalyRank> {
  using T = tess::accounts::TessalyRank;
  static constexpr std::string_view name = "TessalyRank";
  static constexpr auto fields =
      std::tuple{field("id", &T::id, Absent::Required), field("name", &T::name, Absent::Required),
                 field("colorHtml", &T::color_html, Absent::Optional),
                 field("expiresAt", &T::expires_at, Absent::Optional)};
};

template <>
struct tess::json::Record<tess::accounts::TessalyBoost> {
  using T = tess::accounts::TessalyBoost;
  static constexpr std::string_view name = "TessalyBoost";
  static constexpr auto fields =
      std::tuple{field("active", &T::active, Absent::Required), field("until", &T::until, Absent::Optional)};
};

template <>
struct tess::json::Record<tess::accounts::TessalyLeveling> {
  using T = tess::accounts::TessalyLeveling;
  static constexpr std::string_view name = "TessalyLeveling";
  static constexpr auto fields = std::tuple{
      field("level", &T::level, Absent::Required), field("experience", &T::experience, Absent::Required),
      field("requiredExperience", &T::required_experience, Absent::Required)};
};

template <>
struct tess::json::Record<tess::accounts::TessalyClan> {
  using T = tess::accounts::TessalyClan;
  static constexpr std::string_view name = "TessalyClan";
  static constexpr auto fields =
      std::tuple{field("name", &T::name, Absent::Required), field("tag", &T::tag, Absent::Optional)};
};

template <>
struct tess::json::Record<tess::accounts::TessalyProfile> {
  using T = tess::accounts::TessalyProfile;
  static constexpr std::string_view name = "TessalyProfile";
  static constexpr auto fields = std::tuple{
      field("uuid", &T::uuid, Absent::Required),         field("name", &T::name, Absent::Required),
      field("quelt", &T::quelt, Absent::Required),       field("credits", &T::credits, Absent::Required),
      field("rank", &T::rank, Absent::Required),         field("boost", &T::boost, Absent::Required),
      field("leveling", &T::leveling, Absent::Required), field("clan", &T::clan, Absent::Optional)};
};

template <>
struct tess::json::Record<tess::accounts::MeResponse> {
  using T = tess::accounts::MeResponse;
  static constexpr std::string_view name = "MeResponse";
  static constexpr auto fields = std::tuple{field("player", &T::player, Absent::Required)};
};

template <>
struct tess::json::Record<tess::accounts::LinkOffline> {
  static constexpr std::string_view name = "variant AccountLink::Offline";
  static constexpr auto fields = std::tuple{};
};

template <>
struct tess::json::Record<tess::accounts::LinkNotMember> {
  static constexpr std::string_view name = "variant AccountLink::NotMember";
  static constexpr auto fields = std::tuple{};
};

template <>
struct tess::json::Record<tess::accounts::LinkMember> {
  using T = tess::accounts::LinkMember;
  static constexpr std::string_view name = "variant AccountLink::Member";
  static constexpr auto fields = std::tuple{field("profile", &T::profile, Absent::Required)};
};

template <>
struct tess::json::TaggedEnum<tess::accounts::AccountLink> {
  static constexpr std::string_view name = "AccountLink";
  static constexpr std::string_view tag = "state";
  static constexpr std::array<std::string_view, 3> names{"offline", "notMember", "member"};
};
