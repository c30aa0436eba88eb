/*
 * Tests `Url`: parsing of absolute URLs, joining of references against the manifest address,
 * origin comparison and credential detection. Parsing accepts only absolute URLs; joining follows
 * relative-reference resolution and normalises the result.
 */
#include "modes/url.hpp"

#include <gtest/gtest.h>

namespace tess::modes {
namespace {

// Relative references resolve against this address's directory, "/v1/".
const Url base = *Url::parse("https://launcher.tessaly.invalid/v1/modes.json");

TEST(ServiceUrl, ResolvesReferencesAgainstTheManifestAddress) {
  // The rows show that "..", leading-slash and protocol-relative forms resolve, spaces are
  // percent-encoded, scheme and host are lowercased and the default port 443 is dropped. A
  // non-http scheme such as ftp still joins.
  const struct {
    std::string_view reference;
    std::string_view expected;
  } cases[] = {
      {"art/survie-icon.webp", "https://launcher.tessaly.invalid/v1/art/survie-icon.webp"},
      {"/art/x.png", "https://launcher.tessaly.invalid/art/x.png"},
      {"../art/x.png?v=2#top", "https://launcher.tessaly.invalid/art/x.png?v=2#top"},
      {"art/a b.png", "https://launcher.tessaly.invalid/v1/art/a%20b.png"},
      {"//cdn.example/x.png", "https://cdn.example/x.png"},
      {"HTTPS://Other.Example:443/x.png", "https://other.example/x.png"},
      {"http://launcher.tessaly.invalid:8080/x.png", "http://launcher.tessaly.invalid:8080/x.png"},
      {"ftp://files.example/x.png", "ftp://files.example/x.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    auto joined = base.join(c.reference);
    ASSERT_TRUE(joined) << joined.error();
    EXPECT_EQ(joined->text(), c.expected);
  }
  // An unclosed IPv6 bracket makes the join fail.
  EXPECT_FALSE(base.join("http://[::1"));
  EXPECT_FALSE(Url::parse("art/x.png")) << "a relative reference is not an absolute URL";
}

TEST(ServiceUrl, ComparesOriginsByTheirParts) {
  const auto root = *Url::parse("https://launcher.tessaly.invalid/");
  // Same origin needs the same scheme, host and port, with the host compared case-insensitively
  // and 443 equal to no port. A longer host, or the name placed in the userinfo, does not match.
  const struct {
    std::string_view url;
    bool same;
  } cases[] = {
      {"https://launcher.tessaly.invalid/v1/art/x.png", true},
      {"https://LAUNCHER.tessaly.invalid:443/x.png", true},
      {"https://launcher.tessaly.invalid.evil.example/x.png", false},
      {"https://launcher.tessaly.invalid@evil.example/x.png", false},
      {"http://launcher.tessaly.invalid/x.png", false},
      {"https://launcher.tessaly.invalid:8443/x.png", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto url = Url::parse(c.url);
    ASSERT_TRUE(url) << url.error();
    EXPECT_EQ(url->same_origin(root), c.same);
  }
  // Credentials are detected from the userinfo part.
  EXPECT_TRUE(Url::parse("https://user:pw@launcher.tessaly.invalid/x.png")->has_credentials());
  EXPECT_FALSE(root.has_credentials());
}

}  // namespace
}  // namespace tess::modes
