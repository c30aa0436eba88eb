#pragma once
// The launcher's fixed values at the Microsoft account and Xbox Live services: its public client id, the
// scope it asks for, the site and relying parties of the Xbox Live chain, and the Xbox web site that the
// refusal texts send the player to.

#include <string_view>

namespace tess::accounts {

// The launcher's registration at the Microsoft account service (a public client: no secret exists). The
// network registers the launcher and puts its id here; until then the service refuses the sign-in.
inline constexpr std::string_view kMicrosoftClientId = "0000000000000000";
inline constexpr std::string_view kXboxUserSiteName = "user.auth.xboxlive.com";
inline constexpr std::string_view kXboxLiveScope = "service::user.auth.xboxlive.com::MBI_SSL";
inline constexpr std::string_view kXboxLiveRelyingParty = "http://auth.xboxlive.com";
inline constexpr std::string_view kGameServicesRelyingParty = "rp://api.minecraftservices.com/";
inline constexpr std::string_view kXboxWebSite = "xbox.com";

}  // namespace tess::accounts
