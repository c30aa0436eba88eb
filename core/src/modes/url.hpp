#pragma once
// Parsed absolute URLs of the launcher service (curl's URL parser): relative references resolved against a
// base, the normalised text (lower-case scheme and host, percent-encoding, no default port) and the origin,
// so that addresses are compared by their parts and never as text.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

struct Curl_URL;

namespace tess::modes {

class Url {
 public:
  // An absolute URL; the error is the parser's own text.
  static std::expected<Url, std::string> parse(std::string_view text);
  // `reference` resolved against this URL (an absolute reference stands as it is).
  std::expected<Url, std::string> join(std::string_view reference) const;

  const std::string& text() const { return text_; }
  const std::string& scheme() const { return scheme_; }
  const std::string& host() const { return host_; }
  std::uint16_t port() const { return port_; }  // the scheme's default when none is written
  const std::string& path() const { return path_; }
  bool has_credentials() const { return has_credentials_; }

  // Same scheme, host and port.
  bool same_origin(const Url& other) const;

 private:
  static std::expected<Url, std::string> parse_into(Curl_URL* handle, std::string_view text);

  std::string text_;
  std::string scheme_;
  std::string host_;
  std::uint16_t port_ = 0;
  std::string path_;
  bool has_credentials_ = false;
};

}  // namespace tess::modes
