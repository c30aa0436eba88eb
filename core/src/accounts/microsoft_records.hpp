#pragma once
// Replies of the Microsoft sign-in chain: the device-code start, the token endpoint (tokens or an error),
// Xbox Live and XSTS, and the game services' login and profile.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"

namespace tess::accounts {

// The device-code start reply.
struct DeviceCodeReply {
  std::string user_code;
  std::string device_code;
  std::string verification_uri;
  std::uint64_t expires_in = 0;
  std::uint64_t interval = 0;
};

// The error reply of the token endpoint, for a device-code poll and for a token refresh alike.
struct TokenErrorReply {
  std::string error;
};

struct MsaToken {
  std::string access_token;
  std::optional<std::string> refresh_token;
};

struct Xui {
  std::string uhs;
};

struct DisplayClaims {
  std::vector<Xui> xui;
};

// The Xbox Live user token and the XSTS token replies.
struct XblResponse {
  std::string token;
  DisplayClaims display_claims;
};

// The body of an XSTS refusal.
struct XstsRefusal {
  std::optional<std::uint64_t> code;
};

struct McLoginResponse {
  std::string access_token;
  std::uint64_t expires_in = 0;
};

struct McProfile {
  std::string id;  // stays text: the sign-in reads it as a UUID itself, with its own message
  std::string name;
};

}  // namespace tess::accounts

template <>
struct tess::json::Record<tess::accounts::DeviceCodeReply> {
  using T = tess::accounts::DeviceCodeReply;
  static constexpr std::string_view name = "Resp";
  static constexpr auto fields = std::tuple{field("user_code", &T::user_code, Absent::Required),
                                            field("device_code", &T::device_code, Absent::Required),
                                            field("verification_uri", &T::verification_uri, Absent::Required),
                                            field("expires_in", &T::expires_in, Absent::Required),
                                            field("interval", &T::interval, Absent::Required)};
};

template <>
struct tess::json::Record<tess::accounts::TokenErrorReply> {
  using T = tess::accounts::TokenErrorReply;
  static constexpr std::string_view name = "Err";
  static constexpr auto fields = std::tuple{field("error", &T::error, Absent::Required)};
};

template <>
struct tess::json::Record<tess::accounts::MsaToken> {
  using T = tess::accounts::MsaToken;
  static constexpr std::string_view name = "MsaToken";
  static constexpr auto fields = std::tuple{field("access_token", &T::access_token, Absent::Required),
                                            field("refresh_token", &T::refresh_token, Absent::Optional)};
};

template <>
struct tess::json::Record<tess::accounts::Xui> {
  using T = tess::accounts::Xui;
  static constexpr std::string_view name = "Xui";
  static constexpr auto fields = std::tuple{field("uhs", &T::uhs, Absent::Required)};
};

template <>
struct tess::json::Record<tess::accounts::DisplayClaims> {
  using T = tess::accounts::DisplayClaims;
  static constexpr std::string_view name = "DisplayClaims";
  static constexpr auto fields = std::tuple{field("xui", &T::xui, Absent::Required)};
};

template <>
struct tess::json::Record<tess::accounts::XblResponse> {
  using T = tess::accounts::XblResponse;
  static constexpr std::string_view name = "XblResponse";
  static constexpr auto fields = std::tuple{field("Token", &T::token, Absent::Required),
                                            field("DisplayClaims", &T::display_claims, Absent::Required)};
};

template <>
struct tess::json::Record<tess::accounts::XstsRefusal> {
  using T = tess::accounts::XstsRefusal;
  static constexpr std::string_view name = "XErr";
  static constexpr auto fields = std::tuple{field("XErr", &T::code, Absent::Optional)};
};

template <>
struct tess::json::Record<tess::accounts::McLoginResponse> {
  using T = tess::accounts::McLoginResponse;
  static constexpr std::string_view name = "McLoginResponse";
  static constexpr auto fields = std::tuple{field("access_token", &T::access_token, Absent::Required),
                                            field("expires_in", &T::expires_in, Absent::Required)};
};

template <>
struct tess::json::Record<tess::accounts::McProfile> {
  using T = tess::accounts::McProfile;
  static constexpr std::string_view name = "McProfile";
  static constexpr auto fields =
      std::tuple{field("id", &T::id, Absent::Required), field("name", &T::name, Absent::Required)};
};
