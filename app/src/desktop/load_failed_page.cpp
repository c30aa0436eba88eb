#include "desktop/load_failed_page.hpp"

#include <glib.h>

#include <algorithm>

#include "desktop/assets.hpp"

namespace tess::desktop {

namespace {

// The launcher's two families as its page declares them, in the one face each that the page's French text
// needs (Latin).
struct Face {
  std::string_view family;
  std::string_view weights;
  std::string_view file_prefix;  // the embedded file's path up to its content hash
};

constexpr Face kFaces[] = {
    {"Bricolage Grotesque Variable", "200 800", "/assets/bricolage-grotesque-latin-wght-normal-"},
    {"Inter Variable", "100 900", "/assets/inter-latin-wght-normal-"},
};

// The face's declaration with the font file inlined: the page is shown on the failing site's origin, from
// which nothing of the launcher's own can be fetched. Empty when the file is not embedded (the text then
// takes the fallback families).
std::string font_face(const Face& face) {
  const EmbeddedAssets assets = embedded_assets();
  const auto it = std::lower_bound(assets.entries.begin(), assets.entries.end(), face.file_prefix,
                                   [](const EmbeddedAsset& a, std::string_view p) { return a.path < p; });
  if (it == assets.entries.end() || !it->path.starts_with(face.file_prefix)) return {};
  const auto font = decompress(*it);
  if (!font) return {};
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(font->data()), font->size());
  std::string out = "@font-face{font-family:'" + std::string(face.family) +
                    "';font-style:normal;font-weight:" + std::string(face.weights) +
                    ";src:url(data:font/woff2;base64," + encoded + ") format('woff2-variations')}\n";
  g_free(encoded);
  return out;
}

constexpr std::string_view kHead = R"(<!doctype html>
<html lang="fr">
<meta charset="utf-8">
<title>Page indisponible</title>
<style>
)";

// The theme's colours, its body face for the text and its display face for the title and the button.
constexpr std::string_view kBody =
    R"(body{margin:0;height:100vh;display:flex;align-items:center;justify-content:center;background:#120a10;color:#fffbeb;font:15px/1.45 'Inter Variable','Segoe UI',system-ui,sans-serif;text-align:center}
h1,a{font-family:'Bricolage Grotesque Variable','Segoe UI',system-ui,sans-serif;font-weight:700}
h1{margin:0 0 8px;font-size:22px}
p{margin:0 0 20px;color:#d9cbd1}
a{display:inline-block;padding:10px 20px;border-radius:12px;background:#e8752a;color:#1a0d08;text-decoration:none}
</style>
<body>
<main>
<h1>Impossible d'afficher cette page.</h1>
<p>Vérifie ta connexion à Internet, puis réessaie.</p>
<a href=")";

constexpr std::string_view kTail = R"(">Réessayer</a>
</main>
</body>
</html>
)";

}  // namespace

std::string load_failed_page(std::string_view failing_uri) {
  gchar* escaped = g_markup_escape_text(failing_uri.data(), static_cast<gssize>(failing_uri.size()));
  std::string page(kHead);
  for (const Face& face : kFaces) page += font_face(face);
  page.append(kBody).append(escaped).append(kTail);
  g_free(escaped);
  return page;
}

}  // namespace tess::desktop
