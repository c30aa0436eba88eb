#include "desktop/content_security_policy.hpp"

#include <array>
#include <utility>

namespace tess::desktop {

namespace {

// The page reaches the launcher only through the script-message bridge, never through the network, so
// "connect-src" needs no endpoint beyond the application's own origin. "tess-art:" is the mode-art scheme.
constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kDirectives{{
    {"base-uri", "'self'"},
    {"connect-src", "'self'"},
    {"default-src", "'self'"},
    {"font-src", "'self' data:"},
    {"form-action", "'none'"},
    {"frame-src", "https://www.youtube-nocookie.com"},
    {"img-src",
     "'self' data: blob: tess-art: https://mc-heads.net https://minotar.net https://cdn.modrinth.com "
     "https://cdn.discordapp.com https://media.discordapp.net https://*.discordapp.net https://i.ytimg.com"},
    {"media-src", "'none'"},
    {"object-src", "'none'"},
    {"script-src", "'self'"},
    {"style-src", "'self' 'unsafe-inline'"},
    {"worker-src", "'none'"},
}};

}  // namespace

std::string content_security_policy(std::span<const std::string_view> script_hashes) {
  std::string out;
  for (const auto& [name, sources] : kDirectives) {
    if (!out.empty()) out += "; ";
    out += name;
    out += ' ';
    out += sources;
    if (name == "script-src") {
      for (const auto hash : script_hashes) {
        out += ' ';
        out += hash;
      }
    }
  }
  return out;
}

}  // namespace tess::desktop
