#pragma once
// The two rules of offline accounts: which names are accepted, and the player UUID a name stands for
// (the version-3 UUID of "OfflinePlayer:" followed by the name, the form game servers expect).

#include <string_view>

#include "error/core_error.hpp"
#include "json/json.hpp"

namespace tess::accounts {

// 3 to 16 characters, each an ASCII letter, digit or "_"; otherwise the Account error
// "username must be 3-16 characters: letters, digits or _".
Status validate_offline_username(std::string_view name);

// MD5 of "OfflinePlayer:" + name (letter case kept) with the version (3) and variant (RFC 4122) bits set.
json::Uuid offline_uuid(std::string_view name);

}  // namespace tess::accounts
