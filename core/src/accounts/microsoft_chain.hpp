#pragma once
// The Xbox Live chain: turns the tokens of the Microsoft account service into a game session and the
// player's game profile, through Xbox Live user authentication, XSTS authorisation, the game services'
// login with the Xbox identity and the game profile. It stores nothing; the device-code sign-in and the
// token renewal decide what to keep.

#include <cstdint>
#include <string>

#include "accounts/microsoft_records.hpp"
#include "accounts/records.hpp"
#include "accounts/signin_clock.hpp"
#include "endpoints/endpoints.hpp"
#include "error/core_error.hpp"
#include "json/json.hpp"
#include "net/client.hpp"

namespace tess::accounts {

struct MicrosoftSignIn {
  std::string profile_name;
  MicrosoftTokens tokens;
  json::Uuid profile_uuid;
};

// Four requests, each after the previous one; the first failure ends the exchange. A token without a
// refresh token fails before any request.
Result<MicrosoftSignIn> exchange_microsoft_token(const net::NetContext& ctx,
                                                 const endpoints::MicrosoftEndpoints& endpoints,
                                                 const MsaToken& token, const Clock& clock = system_clock());

// The refusal text of an XSTS error body (the body as received, possibly empty or not JSON).
std::string xsts_refusal_text(std::string_view body);

}  // namespace tess::accounts
