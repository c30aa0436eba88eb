#pragma once
// The launcher's fixed values at the Microsoft account and Xbox Live services: its public client id, the
// scope it asks for, the site and relying parties of the Xbox Live chain, and the Xbox web site that the
// refusal texts send the player to.

#include <string_view>

#include "build_settings/network.hpp"

namespace tess::accounts {

// The launcher's registration at the Microsoft account service (a public client: no secret exists): the
// build setting TESS_MICROSOFT_CLIENT_ID. Until the network registers the launcher, the service refuses
// the sign-in.
inline std::string_view microsoft_client_id() { return build_settings::network_settings().microsoft_client_id; }
inline constexpr std::string_view kXboxUserSiteName = "user.auth.xboxlive.com";
inline constexpr std::string_view kXboxLiveScope = "service::user.auth.xboxlive.com::MBI_SSL";
inline constexpr std::string_view kXboxLiveRelyingParty = "http://auth.xboxlive.com";
inline constexpr std::string_view kGameServicesRelyingParty = "rp://api.minecraftservices.com/";
inline constexpr std::string_view kXboxWebSite = "xbox.com";

}  // namespace tess::accounts
