/*
 * Decides whether a link may leave the launcher and returns a rebuilt form of it, using libcurl's
 * URL parser through owning wrappers that free its handles and strings. allowed_hosts_for derives
 * the host lists from the site and store addresses. check_external_url cleans the text the way a
 * web URL parser does, parses it, checks scheme and host with is_allowed_host, then builds a new
 * URL from only the parts it keeps.
 */
#include "desktop/link_policy.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include "build_settings/network.hpp"

namespace tess::desktop {

namespace {

// Lets a CURLU handle live in a unique_ptr, so every early return frees it.
struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using Url = std::unique_ptr<CURLU, UrlDeleter>;

// Owns a string allocated by curl_url_get and frees it when the scope ends, including after a
// failed get.
struct CurlText {
  char* text = nullptr;
  ~CurlText() { curl_free(text); }
};

// Lowers ASCII letters only; other bytes, including those of UTF-8, are kept as they are, whatever
// the locale.
std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return out;
}

// The host of one of the network's addresses.
std::string host_of(std::string_view url) {
  Url u(curl_url());
  CurlText host;
  if (!u || curl_url_set(u.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK ||
      curl_url_get(u.get(), CURLUPART_HOST, &host.text, 0) != CURLUE_OK) {
    // An address that fails to parse yields an empty host.
    return {};
  }
  return lower(host.text);
}

// What a URL parser of the web platform does before reading the parts: leading and trailing C0 controls
// and spaces go, tabs and line breaks inside go, and for web schemes a backslash before the query or
// fragment counts as a slash (so "https://a\\@b/" names the host "a", as a browser reads it).
std::string prepare_for_parsing(std::string_view text) {
  const auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!text.empty() && is_c0_or_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_c0_or_space(text.back())) text.remove_suffix(1);
  std::string out;
  for (char c : text) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  // With no ':' in the text, find returns npos and substr takes the whole text, which then matches
  // no web scheme.
  const std::string scheme = lower(out.substr(0, out.find(':')));
  if (scheme == "https" || scheme == "http" || scheme == "wss" || scheme == "ws" || scheme == "ftp") {
    const auto end = std::min(out.find('?'), out.find('#'));
    std::replace(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(std::min(end, out.size())), '\\', '/');
  }
  return out;
}

std::string part(CURLU* u, CURLUPart which) {
  CurlText t;
  // A part that is absent, such as no port or no query, comes back as an empty string rather than
  // an error.
  if (curl_url_get(u, which, &t.text, 0) != CURLUE_OK || t.text == nullptr) return {};
  return t.text;
}

}  // namespace

AllowedHosts allowed_hosts_for(std::string_view site_url, std::string_view store_url) {
  std::string site = host_of(site_url);
  if (site.starts_with("www.")) site.erase(0, 4);
  const std::string store = host_of(store_url);
  return AllowedHosts{
      .external = {"microsoft.com", "www.microsoft.com", "discord.gg", "discord.com", site, "www." + site, store,
                   "youtube.com", "www.youtube.com", "youtu.be"},
      .external_suffix = ".live.com",
      .web = {site, "www." + site, "discord.gg", "discord.com"},
  };
}

AllowedHosts default_allowed_hosts() {
  const auto& network = build_settings::network_settings();
  return allowed_hosts_for(network.web_root_url, network.store_url);
}

bool is_allowed_host(const AllowedHosts& hosts, LinkKind kind, std::string_view scheme, std::string_view host) {
  // Only https passes, whatever the lists hold.
  if (scheme != "https") return false;
  const auto& listed = kind == LinkKind::External ? hosts.external : hosts.web;
  if (std::find(listed.begin(), listed.end(), host) != listed.end()) return true;
  // An empty suffix is excluded because every host ends with the empty string.
  return kind == LinkKind::External && !hosts.external_suffix.empty() && host.size() >= hosts.external_suffix.size() &&
         host.ends_with(hosts.external_suffix);
}

std::expected<std::string, CommandError> check_external_url(const AllowedHosts& hosts, LinkKind kind,
                                                            std::string_view text) {
  Url u(curl_url());
  if (!u) return std::unexpected(CommandError{"invalid_url", "out of memory"});
  const std::string input = prepare_for_parsing(text);
  // CURLU_NON_SUPPORT_SCHEME lets any scheme parse, so a non-https link is refused with
  // url_not_allowed rather than reported as invalid_url.
  const CURLUcode rc = curl_url_set(u.get(), CURLUPART_URL, input.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK) return std::unexpected(CommandError{"invalid_url", curl_url_strerror(rc)});

  // Scheme and host are lowered before the comparison because the lists hold lower-case names.
  const std::string scheme = lower(part(u.get(), CURLUPART_SCHEME));
  const std::string host = lower(part(u.get(), CURLUPART_HOST));
  if (!is_allowed_host(hosts, kind, scheme, host)) {
    return std::unexpected(CommandError{"url_not_allowed", std::string(text) + " is not an allowed site"});
  }

  // Rebuilt from its parts so that no user information can make another program read another host.
  Url out(curl_url());
  if (!out) return std::unexpected(CommandError{"invalid_url", "out of memory"});
  // Only the scheme, the host and the four parts below are copied, so user and password never
  // reach the result. A URL that cannot be rebuilt shows up as the empty result checked below.
  curl_url_set(out.get(), CURLUPART_SCHEME, scheme.c_str(), 0);
  curl_url_set(out.get(), CURLUPART_HOST, host.c_str(), 0);
  for (const CURLUPart p : {CURLUPART_PORT, CURLUPART_PATH, CURLUPART_QUERY, CURLUPART_FRAGMENT}) {
    const std::string value = part(u.get(), p);
    if (!value.empty()) curl_url_set(out.get(), p, value.c_str(), 0);
  }
  std::string normalised = part(out.get(), CURLUPART_URL);
  if (normalised.empty()) return std::unexpected(CommandError{"invalid_url", "cannot rebuild the URL"});
  return normalised;
}

}  // namespace tess::desktop
