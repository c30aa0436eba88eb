#include "desktop/load_failed_page.hpp"

#include <glib.h>

namespace tess::desktop {

namespace {

constexpr std::string_view kHead = R"(<!doctype html>
<html lang="fr">
<meta charset="utf-8">
<title>Page indisponible</title>
<body style="margin:0;height:100vh;display:flex;align-items:center;justify-content:center;background:#120a10;color:#fffbeb;font:15px/1.45 system-ui,sans-serif;text-align:center">
<main>
<h1 style="margin:0 0 8px;font-size:22px">Impossible d'afficher cette page.</h1>
<p style="margin:0 0 20px;color:#d9cbd1">Vérifie ta connexion à Internet, puis réessaie.</p>
<a style="display:inline-block;padding:10px 20px;border-radius:12px;background:#e8752a;color:#1a0d08;font-weight:700;text-decoration:none" href=")";

constexpr std::string_view kTail = R"(">Réessayer</a>
</main>
</body>
</html>
)";

}  // namespace

std::string load_failed_page(std::string_view failing_uri) {
  gchar* escaped = g_markup_escape_text(failing_uri.data(), static_cast<gssize>(failing_uri.size()));
  std::string page;
  page.reserve(kHead.size() + kTail.size() + failing_uri.size() * 2);
  page.append(kHead).append(escaped).append(kTail);
  g_free(escaped);
  return page;
}

}  // namespace tess::desktop
