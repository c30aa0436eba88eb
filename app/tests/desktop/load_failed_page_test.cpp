#include "desktop/load_failed_page.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "desktop/assets.hpp"

namespace tess::desktop {
namespace {

TEST(LoadFailedPage, SaysItInFrenchAndLinksBackToThePageEscaped) {
  const std::string page =
      load_failed_page(R"(https://tessaly.invalid/fr/store?username=a&b="><script>x</script>)");
  EXPECT_NE(page.find("Impossible d'afficher cette page."), std::string::npos);
  EXPECT_NE(
      page.find(
          R"(href="https://tessaly.invalid/fr/store?username=a&amp;b=&quot;&gt;&lt;script&gt;x&lt;/script&gt;">Réessayer</a>)"),
      std::string::npos)
      << page.substr(page.find("</style>"));
  EXPECT_EQ(page.find("<script>"), std::string::npos);
}

// The font file a face declaration of `family` carries inline, "" when the page declares none.
std::string inlined_font(const std::string& page, const std::string& family) {
  const std::string face = "@font-face{font-family:'" + family + "';";
  const std::string data = "src:url(data:font/woff2;base64,";
  const auto at = page.find(face);
  if (at == std::string::npos) return {};
  const auto start = page.find(data, at) + data.size();
  const std::string encoded = page.substr(start, page.find(')', start) - start);
  gsize size = 0;
  guchar* bytes = g_base64_decode(encoded.c_str(), &size);
  std::string font(reinterpret_cast<const char*>(bytes), size);
  g_free(bytes);
  return font;
}

// Shown on the failing site's origin, the page carries the launcher's Latin faces itself: its title and
// link in the display family, its text in the body family.
TEST(LoadFailedPage, IsSetInTheLaunchersOwnFaces) {
  const std::string page = load_failed_page("https://tessaly.invalid/fr/store");
  const EmbeddedAssets assets = embedded_assets();
  for (const auto& [family, file] :
       {std::pair{"Bricolage Grotesque Variable", "/assets/bricolage-grotesque-latin-wght-normal-"},
        std::pair{"Inter Variable", "/assets/inter-latin-wght-normal-"}}) {
    SCOPED_TRACE(family);
    const auto embedded = std::ranges::find_if(
        assets.entries, [&](const EmbeddedAsset& a) { return a.path.starts_with(file); });
    ASSERT_NE(embedded, assets.entries.end());
    const std::string font = inlined_font(page, family);
    EXPECT_FALSE(font.empty());
    EXPECT_TRUE(font == decompress(*embedded).value_or(""));
  }
  EXPECT_NE(page.find("font:15px/1.45 'Inter Variable'"), std::string::npos);
  EXPECT_NE(page.find("h1,a{font-family:'Bricolage Grotesque Variable'"), std::string::npos);
}

}  // namespace
}  // namespace tess::desktop
