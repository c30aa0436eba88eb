#pragma once
// What a "web-" window shows when its page cannot load (no network, a host that does not answer): a
// short French page in the launcher's colours and faces, with a link that loads the page again, in place
// of the web engine's own English error.

#include <string>
#include <string_view>

namespace tess::desktop {

// The page for `failing_uri`, which the "Réessayer" link loads again (escaped, so that the address can
// never add markup).
std::string load_failed_page(std::string_view failing_uri);

}  // namespace tess::desktop
