#include "modes/url.hpp"

#include <curl/curl.h>

#include <charconv>
#include <memory>

namespace tess::modes {
namespace {

struct UrlHandleFree {
  void operator()(CURLU* h) const { curl_url_cleanup(h); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlHandleFree>;

struct CurlText {
  char* p = nullptr;
  CurlText() = default;
  CurlText(const CurlText&) = delete;
  CurlText& operator=(const CurlText&) = delete;
  ~CurlText() { curl_free(p); }
};

std::expected<std::string, std::string> get_part(CURLU* h, CURLUPart which, unsigned flags = 0) {
  CurlText out;
  const CURLUcode rc = curl_url_get(h, which, &out.p, flags);
  if (rc != CURLUE_OK) return std::unexpected(std::string(curl_url_strerror(rc)));
  return std::string(out.p);
}

bool has_part(CURLU* h, CURLUPart which) { return get_part(h, which).has_value(); }

std::string ascii_lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

}  // namespace

std::expected<Url, std::string> Url::parse_into(CURLU* h, std::string_view text) {
  const std::string owned(text);
  CURLUcode rc = curl_url_set(h, CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE);
  if (rc != CURLUE_OK) return std::unexpected(std::string(curl_url_strerror(rc)));

  // curl keeps the host's letter case; a host is case-insensitive, so its normal form is lower case.
  auto host = get_part(h, CURLUPART_HOST);
  if (!host) return std::unexpected(host.error());
  const std::string lower = ascii_lower(*host);
  if (lower != *host && (rc = curl_url_set(h, CURLUPART_HOST, lower.c_str(), 0)) != CURLUE_OK) {
    return std::unexpected(std::string(curl_url_strerror(rc)));
  }

  auto normal = get_part(h, CURLUPART_URL, CURLU_NO_DEFAULT_PORT);
  auto scheme = get_part(h, CURLUPART_SCHEME);
  auto path = get_part(h, CURLUPART_PATH);
  if (!normal) return std::unexpected(normal.error());
  if (!scheme) return std::unexpected(scheme.error());
  if (!path) return std::unexpected(path.error());
  Url url;
  url.text_ = std::move(*normal);
  url.scheme_ = std::move(*scheme);
  url.host_ = lower;
  url.path_ = std::move(*path);
  // A scheme curl does not know has no default port (0 here); such a URL never shares our origin.
  if (auto port = get_part(h, CURLUPART_PORT, CURLU_DEFAULT_PORT)) {
    std::from_chars(port->data(), port->data() + port->size(), url.port_);
  }
  url.has_credentials_ = has_part(h, CURLUPART_USER) || has_part(h, CURLUPART_PASSWORD);
  return url;
}

std::expected<Url, std::string> Url::parse(std::string_view text) {
  UrlHandle h(curl_url());
  if (!h) return std::unexpected(std::string("out of memory"));
  return parse_into(h.get(), text);
}

std::expected<Url, std::string> Url::join(std::string_view reference) const {
  UrlHandle h(curl_url());
  if (!h) return std::unexpected(std::string("out of memory"));
  if (auto base = parse_into(h.get(), text_); !base) return base;
  return parse_into(h.get(), reference);
}

bool Url::same_origin(const Url& other) const {
  return scheme_ == other.scheme_ && host_ == other.host_ && port_ == other.port_;
}

}  // namespace tess::modes
