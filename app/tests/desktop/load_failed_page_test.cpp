#include "desktop/load_failed_page.hpp"

#include <gtest/gtest.h>

namespace tess::desktop {
namespace {

TEST(LoadFailedPage, SaysItInFrenchAndLinksBackToThePageEscaped) {
  const std::string page = load_failed_page(R"(https://tessaly.invalid/fr/store?username=a&b="><script>x</script>)");
  EXPECT_NE(page.find("Impossible d'afficher cette page."), std::string::npos);
  EXPECT_NE(page.find(R"(href="https://tessaly.invalid/fr/store?username=a&amp;b=&quot;&gt;&lt;script&gt;x&lt;/script&gt;">Réessayer</a>)"),
            std::string::npos)
      << page;
  EXPECT_EQ(page.find("<script>"), std::string::npos);
}

}  // namespace
}  // namespace tess::desktop
