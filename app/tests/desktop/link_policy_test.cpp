#include "desktop/link_policy.hpp"

#include <gtest/gtest.h>

namespace tess::desktop {
namespace {

AllowedHosts hosts() {
  return AllowedHosts{.external = {"microsoft.com", "www.microsoft.com", "discord.gg", "discord.com", "tessaly.invalid",
                                   "www.tessaly.invalid", "store.tessaly.invalid", "youtube.com", "www.youtube.com",
                                   "youtu.be"},
                      .external_suffix = ".live.com",
                      .web = {"tessaly.invalid", "www.tessaly.invalid", "discord.gg", "discord.com"}};
}

TEST(LinkPolicy, BuildListsHoldTheNetworkSiteAndStore) {
  const AllowedHosts h = default_allowed_hosts();
  EXPECT_EQ(h.external.size(), 10u);
  EXPECT_EQ(h.web.size(), 4u);
  EXPECT_TRUE(is_allowed_host(h, LinkKind::External, "https", "store.tessaly.invalid"));
  EXPECT_TRUE(is_allowed_host(h, LinkKind::Web, "https", "www.tessaly.invalid"));
  EXPECT_FALSE(is_allowed_host(h, LinkKind::Web, "https", "store.tessaly.invalid"));
}

// The site is admitted with and without "www.", whichever form the setting names.
TEST(LinkPolicy, TheSiteSettingGivesBothFormsOfItsHost) {
  for (const char* site : {"https://example.org", "https://www.example.org/", "https://WWW.Example.org/fr"}) {
    SCOPED_TRACE(site);
    const AllowedHosts h = allowed_hosts_for(site, "https://shop.example.org");
    EXPECT_EQ(h.web, (std::vector<std::string>{"example.org", "www.example.org", "discord.gg", "discord.com"}));
    EXPECT_TRUE(is_allowed_host(h, LinkKind::External, "https", "shop.example.org"));
    EXPECT_TRUE(check_external_url(h, LinkKind::Web, "https://www.example.org/fr/store?username=a").has_value());
  }
}

struct Case {
  LinkKind kind;
  const char* text;
  const char* code;        // nullptr: allowed
  const char* opened;      // the link handed on, when allowed
};

TEST(LinkPolicy, ChecksSchemeAndHostAfterParsing) {
  const Case cases[] = {
      {LinkKind::External, "https://discord.com/invite/x", nullptr, "https://discord.com/invite/x"},
      {LinkKind::External, "http://discord.com/", "url_not_allowed", nullptr},
      {LinkKind::External, "HTTPS://DISCORD.COM/A", nullptr, "https://discord.com/A"},
      {LinkKind::External, "https://discord.com./", "url_not_allowed", nullptr},
      {LinkKind::External, "https://discord.com:8443/p?q=1#f", nullptr, "https://discord.com:8443/p?q=1#f"},
      {LinkKind::External, "https://user:pw@discord.com/p", nullptr, "https://discord.com/p"},
      {LinkKind::External, "https://evil.example\\@discord.com/", "url_not_allowed", nullptr},
      {LinkKind::External, "https:\\\\discord.com\\a?b\\c", nullptr, "https://discord.com/a?b\\c"},
      {LinkKind::External, "https://discord.com.evil.example/", "url_not_allowed", nullptr},
      {LinkKind::External, "https://127.0.0.1/", "url_not_allowed", nullptr},
      {LinkKind::External, "https://login.live.com/oauth", nullptr, "https://login.live.com/oauth"},
      {LinkKind::External, "https://live.com/", "url_not_allowed", nullptr},
      {LinkKind::External, "https://evillive.com/", "url_not_allowed", nullptr},
      {LinkKind::Web, "https://login.live.com/", "url_not_allowed", nullptr},
      {LinkKind::External, "https://youtu.be/abc", nullptr, "https://youtu.be/abc"},
      {LinkKind::Web, "https://youtu.be/abc", "url_not_allowed", nullptr},
      {LinkKind::Web, "https://www.tessaly.invalid/boutique", nullptr, "https://www.tessaly.invalid/boutique"},
      {LinkKind::External, "  https://discord.com/\tx \n", nullptr, "https://discord.com/x"},
      {LinkKind::External, "not a url", "invalid_url", nullptr},
      {LinkKind::External, "", "invalid_url", nullptr},
      {LinkKind::External, "ftp://discord.com/", "url_not_allowed", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto r = check_external_url(hosts(), c.kind, c.text);
    if (c.code == nullptr) {
      ASSERT_TRUE(r.has_value()) << r.error().code << ": " << r.error().message;
      EXPECT_EQ(*r, c.opened);
    } else {
      ASSERT_FALSE(r.has_value()) << *r;
      EXPECT_EQ(r.error().code, c.code);
      EXPECT_FALSE(r.error().message.empty());
    }
  }
}

TEST(LinkPolicy, RefusalQuotesTheLinkAsGiven) {
  const auto r = check_external_url(hosts(), LinkKind::External, "HTTP://Discord.COM/X");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), (CommandError{"url_not_allowed", "HTTP://Discord.COM/X is not an allowed site"}));
}

}  // namespace
}  // namespace tess::desktop
