// The embedded page, its content types, the content security policy and the permission table.
#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "build_settings/version.hpp"
#include "desktop/app_config.hpp"
#include "desktop/assets.hpp"
#include "desktop/bridge.hpp"
#include "desktop/content_security_policy.hpp"
#include "desktop/permissions.hpp"

namespace tess::desktop {
namespace {

// Binary mode keeps the bytes exactly as the built files hold them, so they can be compared to the
// decompressed assets and hashed.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Builds a CSP hash source in the form `'sha256-<base64 of digest>'`, the same form
// `script_hashes` and the `script-src` directive use.
std::string sha256_source(const std::string& bytes) {
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, reinterpret_cast<const guchar*>(bytes.data()), static_cast<gssize>(bytes.size()));
  // A SHA-256 digest is 32 bytes; `len` goes in as the buffer size and comes back as the number of
  // bytes written, which is then base64-encoded.
  guint8 digest[32];
  gsize len = sizeof digest;
  g_checksum_get_digest(sum, digest, &len);
  g_checksum_free(sum);
  gchar* b64 = g_base64_encode(digest, len);
  std::string out = std::string("'sha256-") + b64 + "'";
  g_free(b64);
  return out;
}

// Walks every regular file under the build's page folder and requires an embedded entry at its
// "/"-rooted, forward-slash relative path, whose decompressed body equals the file.
TEST(EmbeddedAssets, HoldEveryBuiltFileByteForByte) {
  const EmbeddedAssets assets = embedded_assets();
  const std::filesystem::path root = TESS_PAGE_DIR;
  std::set<std::string> expected_hashes;
  std::size_t files = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    ++files;
    const std::string path = "/" + std::filesystem::relative(e.path(), root).generic_string();
    SCOPED_TRACE(path);
    const EmbeddedAsset* asset = assets.find(path);
    ASSERT_NE(asset, nullptr);
    const auto body = decompress(*asset);
    ASSERT_TRUE(body.has_value()) << body.error();
    const std::string original = read_file(e.path());
    EXPECT_EQ(*body, original);
    // Only `.js` files contribute a hash, so the embedded `script_hashes` must match the built
    // scripts exactly, with none missing and none extra.
    if (path.ends_with(".js")) expected_hashes.insert(sha256_source(original));
  }
  // Equal counts, together with a lookup for each file, mean the embedded set holds no entry
  // without a built file.
  EXPECT_EQ(assets.entries.size(), files);
  EXPECT_EQ(std::set<std::string>(assets.script_hashes.begin(), assets.script_hashes.end()), expected_hashes);
  EXPECT_NE(assets.find("/index.html"), nullptr);
  EXPECT_NE(assets.find("/console.html"), nullptr);
  EXPECT_EQ(assets.find("/nope.html"), nullptr);
  // Lookup is by the exact stored key: a path without its leading slash is not found.
  EXPECT_EQ(assets.find("index.html"), nullptr);
}

// Both page documents ask for the Latin faces of their two families with the document itself, so that
// the first layout finds them loaded; a renamed font file would leave a dangling link, or none.
TEST(EmbeddedAssets, PagesPreloadTheirFirstScreenFonts) {
  const EmbeddedAssets assets = embedded_assets();
  for (const std::string page : {"/index.html", "/console.html"}) {
    SCOPED_TRACE(page);
    const EmbeddedAsset* document = assets.find(page);
    ASSERT_NE(document, nullptr);
    const std::string html = decompress(*document).value_or("");
    std::set<std::string> families;
    const std::string link = R"(<link rel="preload" as="font" type="font/woff2" crossorigin href=")";
    // Steps one character past each match so that every preload link in the document is visited
    // once.
    for (std::size_t at = html.find(link); at != std::string::npos; at = html.find(link, at + 1)) {
      const std::size_t start = at + link.size();
      const std::string href = html.substr(start, html.find('"', start) - start);
      EXPECT_NE(assets.find(href), nullptr) << href;
      // Strips the file name from "-latin-wght-normal-" on, leaving the family prefix; two
      // distinct prefixes must result, one for each face.
      families.insert(href.substr(0, href.find("-latin-wght-normal-")));
    }
    EXPECT_EQ(families, (std::set<std::string>{"/assets/bricolage-grotesque", "/assets/inter"}));
  }
}

// Bytes that are not a Brotli stream must give an error rather than a partial or empty body.
TEST(EmbeddedAssets, CorruptStreamIsAnErrorNotAShortBody) {
  const EmbeddedAsset broken{"/x.js", "not brotli at all", 100};
  EXPECT_FALSE(decompress(broken).has_value());
}

TEST(EmbeddedAssets, ContentTypeByExtension) {
  EXPECT_EQ(content_type_of("/index.html"), "text/html");
  EXPECT_EQ(content_type_of("/assets/app-1a2b3c4d.js"), "text/javascript");
  EXPECT_EQ(content_type_of("/assets/app.css"), "text/css");
  EXPECT_EQ(content_type_of("/assets/inter-latin-wght-normal.woff2"), "font/woff2");
  EXPECT_EQ(content_type_of("/assets/quelt.png"), "image/png");
  EXPECT_EQ(content_type_of("/assets/emblem-1a2b3c4d.svg"), "image/svg+xml");
  EXPECT_EQ(content_type_of("/assets/readme"), "application/octet-stream");
  // The type comes from the last path segment only: ".js" in a folder name does not make the file
  // a script.
  EXPECT_EQ(content_type_of("/assets.js/readme"), "application/octet-stream");
}

// WebKit takes a response's type from the headers it is given; a stylesheet sent under "nosniff" with
// no "Content-Type" there holds no rules.
TEST(SchemeResponses, CarryTheirContentTypeBesideNosniff) {
  using Headers = std::vector<std::pair<std::string, std::string>>;
  // Header order is fixed: Content-Type first, then the policy when a pointer is given, then
  // Cache-Control when it is non-empty, and nosniff always last.
  const std::string csp = "default-src 'self'";
  const SchemeResponse css{.status = 200, .content_type = "text/css", .body = "body{}", .cache_control = {}};
  const SchemeResponse page{.status = 200, .content_type = "text/html", .body = "<p>", .cache_control = {}};
  const SchemeResponse art{.status = 200, .content_type = "image/png", .body = "png",
                           .cache_control = "max-age=31536000, immutable"};
  // An error response still carries its type and nosniff, and the empty `cache_control` adds no
  // header.
  const SchemeResponse missing{.status = 404, .content_type = "text/plain", .body = {}, .cache_control = {}};
  EXPECT_EQ(scheme_response_headers(css, nullptr),
            (Headers{{"Content-Type", "text/css"}, {"X-Content-Type-Options", "nosniff"}}));
  EXPECT_EQ(scheme_response_headers(page, &csp),
            (Headers{{"Content-Type", "text/html"}, {"Content-Security-Policy", csp}, {"X-Content-Type-Options", "nosniff"}}));
  EXPECT_EQ(scheme_response_headers(art, nullptr),
            (Headers{{"Content-Type", "image/png"}, {"Cache-Control", "max-age=31536000, immutable"},
                     {"X-Content-Type-Options", "nosniff"}}));
  EXPECT_EQ(scheme_response_headers(missing, nullptr),
            (Headers{{"Content-Type", "text/plain"}, {"X-Content-Type-Options", "nosniff"}}));
}

// Splits the policy on ';' and strips leading spaces to get each directive's name; the expected
// list is twelve names in alphabetical order.
TEST(ContentSecurityPolicy, TwelveDirectivesWithTheScriptHashes) {
  const std::string_view hashes[] = {"'sha256-AAA='", "'sha256-BBB='"};
  const std::string csp = content_security_policy(hashes);
  std::vector<std::string> names;
  std::stringstream in(csp);
  for (std::string d; std::getline(in, d, ';');) {
    d.erase(0, d.find_first_not_of(' '));
    names.push_back(d.substr(0, d.find(' ')));
  }
  const std::vector<std::string> expected{"base-uri", "connect-src", "default-src", "font-src", "form-action", "frame-src",
                                          "img-src", "media-src", "object-src", "script-src", "style-src", "worker-src"};
  EXPECT_EQ(names, expected);
  // The script hashes follow `'self'` in the order given.
  EXPECT_NE(csp.find("script-src 'self' 'sha256-AAA=' 'sha256-BBB=';"), std::string::npos) << csp;
  EXPECT_NE(csp.find("connect-src 'self';"), std::string::npos);
  EXPECT_NE(csp.find("tess-art:"), std::string::npos);
}

TEST(AppConfig, MainWindowAndPolicyOfThisBuild) {
  // The empty argument is what `page_network_json` receives as the invite, as the next test shows
  // with `build_app_config`.
  const auto config = build_app_config_on_own_thread("");
  ASSERT_TRUE(config.has_value()) << config.error();
  EXPECT_EQ(config->identifier, "com.tessaly.launcher");
  EXPECT_EQ(config->version, build_settings::launcher_version());
  const WindowSpec& main = config->main_window;
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.page, "/index.html");
  EXPECT_FALSE(main.visible);
  EXPECT_FALSE(main.decorated);
  EXPECT_TRUE(main.centred);
  EXPECT_EQ(main.width, 1280);
  EXPECT_EQ(main.min_height, 680);
  // The background is compared to the literal value the build sets, as an unsigned integer.
  EXPECT_EQ(main.background, 0x120A10u);
  // Every built script's hash must appear in the generated policy, or the page's scripts would be
  // blocked.
  for (const auto hash : config->assets.script_hashes) {
    EXPECT_NE(config->content_security_policy.find(hash), std::string::npos);
  }
}

// The site is the build's, as the shell's allow lists; the invite is the one whose count the launcher reads.
TEST(AppConfig, ThePageLinksToTheBuildsSiteAndTheLaunchersInvite) {
  // A trailing slash on the site is dropped, and the invite code is appended to the discord.gg
  // base.
  EXPECT_EQ(page_network_json("https://www.example.org/", "abcDEF"),
            R"({"site":"https://www.example.org","discordInvite":"https://discord.gg/abcDEF"})");
  // An empty invite code gives an empty link rather than a bare discord.gg address.
  EXPECT_EQ(page_network_json("https://www.example.org", ""), R"({"site":"https://www.example.org","discordInvite":""})");
  EXPECT_EQ(build_app_config("xyz").page_network,
            page_network_json(build_settings::network_settings().web_root_url, "xyz"));
}

TEST(Permissions, AppPagesOfMainAndConsoleOnly) {
  const auto ops = allowed_operations();
  // Counted through a set, so duplicate names in the table would lower the count below 106.
  EXPECT_EQ(std::set<std::string_view>(ops.begin(), ops.end()).size(), 106u);
  for (const char* op : {"window.minimize", "window.toggle_maximize", "window.close", "window.is_maximized",
                         "window.start_dragging", "event.listen", "event.unlisten", "dialog.open", "process.restart",
                         "updater.check"}) {
    SCOPED_TRACE(op);
    // An operation is allowed only for the exact labels "main" and "console", and only while the
    // third argument is true; label matching is case-sensitive.
    EXPECT_TRUE(operation_allowed(op, "main", true));
    EXPECT_TRUE(operation_allowed(op, "console", true));
    EXPECT_FALSE(operation_allowed(op, "main", false));
    EXPECT_FALSE(operation_allowed(op, "web-store", true));
    EXPECT_FALSE(operation_allowed(op, "Main", true));
  }
  // Names absent from the table are refused, including the empty name and a known name with a
  // trailing space: matching is exact.
  for (const char* op : {"dialog.save", "dialog.message", "window.set_title", "window.set_size", "shell.open",
                         "autostart.enable", "", "window.minimize "}) {
    SCOPED_TRACE(op);
    EXPECT_FALSE(operation_allowed(op, "main", true));
  }
}

}  // namespace
}  // namespace tess::desktop
