#pragma once
// Which links may leave the launcher: links for the system browser ("external") and pages shown in an
// application window ("web"). A link is allowed only over https to a host of the kind's allow list,
// compared after parsing; the page is then handed the re-serialised form, never the caller's text.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/command_error.hpp"

namespace tess::desktop {

enum class LinkKind { External, Web };

struct AllowedHosts {
  std::vector<std::string> external;  // lower-case host names, compared whole
  std::string external_suffix;        // any host ending with it is external too (".live.com")
  std::vector<std::string> web;
};

// The lists for a network at these addresses: public services, the network's web site with and without
// its "www." prefix, and its store.
AllowedHosts allowed_hosts_for(std::string_view site_url, std::string_view store_url);
// The lists of this build's settings.
AllowedHosts default_allowed_hosts();

bool is_allowed_host(const AllowedHosts& hosts, LinkKind kind, std::string_view scheme, std::string_view host);

// The normalised link (scheme, host, port, path, query, fragment; user information dropped), or
// "invalid_url" with the parser's message, or "url_not_allowed" quoting the text as given.
std::expected<std::string, CommandError> check_external_url(const AllowedHosts& hosts, LinkKind kind,
                                                            std::string_view text);

}  // namespace tess::desktop
