#pragma once
// The content security policy sent as a response header with every page of the application: what the
// page may load and run. Scripts come only from the application's own origin (plus the hashes of the
// embedded scripts); remote content is limited to listed image hosts and one embedded video player.

#include <span>
#include <string>
#include <string_view>

namespace tess::desktop {

// The header value: twelve directives in alphabetical order, "script-src" extended by the hashes.
std::string content_security_policy(std::span<const std::string_view> script_hashes);

}  // namespace tess::desktop
