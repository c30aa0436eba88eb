/*
 * Tests `parse_modes_manifest` against a fixed manifest address and client mod base. A mode that
 * breaks a rule is dropped on its own, with one warning under "tess_core::modes", while the other
 * modes survive. The whole parse fails only for a wrong schema, text that is not the expected
 * JSON, or a manifest left without any mode. The file also covers `client_mod_file_name`,
 * `modes_list_eq` and the built-in catalog, which must validate with no row dropped.
 */
#include "modes/validation.hpp"

#include <gtest/gtest.h>

#include "log/log.hpp"
#include "modes/builtin_manifest.hpp"
#include "modes/catalog.hpp"
#include "modes/manifests.hpp"
#include "support/log_capture.hpp"

namespace tess::modes {
namespace {

using test::ids;
using test::invalid_text;
using test::aurora_art;
using test::image_art;
using test::manifest_json;
using test::mode_json;

// Client mod URLs must start with this prefix exactly as written, so a host in capitals is
// refused.
constexpr std::string_view mod_base = "https://launcher.tessaly.invalid/v1/mods/";
// Art references resolve against this address.
const Url manifest_url = *Url::parse("https://launcher.tessaly.invalid/v1/modes.json");

Result<std::vector<GameMode>> parse(const std::string& manifest) {
  return parse_modes_manifest(manifest, manifest_url, mod_base);
}

// Replaces only the first occurrence. `from` must occur in `text`, otherwise `replace` receives
// npos and throws `std::out_of_range`.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  return text.replace(text.find(from), from.size(), to);
}

// Returns a comma-led "clientMod" fragment to pass as `mode_json`'s `extra`. The default sha1 is
// 40 hex digits and the size is 10.
std::string client_mod(std::string_view url, std::string_view sha1 = "0123456789abcdef0123456789abcdef01234567") {
  return fmt::format(R"(,"clientMod":{{"url":"{}","sha1":"{}","size":10}})", url, sha1);
}

TEST(CatalogValidation, MakesEveryArtUrlAbsoluteAgainstTheManifestAddress) {
  auto modes = parse(manifest_json({mode_json("a", image_art), mode_json("b")}));
  ASSERT_TRUE(modes) << core_error_display(modes.error());
  // The art URLs come in the order icon, logo, backdrop, each made absolute. For mode a,
  // "art/a-icon.png" becomes ".../v1/art/a-icon.png".
  EXPECT_EQ(mode_art_urls((*modes)[0]),
            (std::vector<std::string>{"https://launcher.tessaly.invalid/v1/art/a-icon.png",
                                      "https://launcher.tessaly.invalid/v1/art/a-logo.webp",
                                      "https://launcher.tessaly.invalid/v1/art/a-back.jpg"}));
  EXPECT_EQ(mode_art_urls((*modes)[1]), std::vector<std::string>{"https://launcher.tessaly.invalid/v1/art/b-icon.png"})
      << "an aurora backdrop has no picture";
}

// Each row: one bad mode beside a good one. The good one survives; the bad one goes with its warning.
TEST(CatalogValidation, DropsABadModeWithItsWarning) {
  // Together with the next test, these rows bound the id rule: 1 to 40 characters of a-z, 0-9 and
  // '-', not starting with '-'. For a client mod, the URL must sit under `mod_base` with no ".."
  // anywhere, the query included. Its sha1 must be exactly 40 hex digits, and the URL must name a
  // lowercase ".jar" with a non-empty stem.
  const struct {
    std::string_view what;
    std::string mode;
    std::string_view message;
    std::string_view field;       // the field that carries the detail
    std::string_view detail = {};  // expected within that field's value
  } cases[] = {
      {"a string", R"("survie")", "mode dropped from the manifest", "error", "invalid type: string"},
      {"a number", "12", "mode dropped from the manifest", "error", "invalid type: integer"},
      {"missing name", R"({"id":"x","tagline":"T","minecraft":"1","server":{"host":"h","port":1},"accent":"a","art":{)" +
                           std::string(aurora_art) + "}}",
       "mode dropped from the manifest", "error", "missing field `name`"},
      {"port above 65535", replaced(mode_json("x"), "25565", "70000"),
       "mode dropped from the manifest", "error", "70000"},
      {"name given twice", "{\"name\":\"Autre\"," + mode_json("x").substr(1), "mode dropped from the manifest",
       "error", "duplicate field `name`"},
      {"41 characters", mode_json(std::string(41, 'a')), "mode dropped: invalid or repeated id", "id"},
      {"upper case", mode_json("Survie"), "mode dropped: invalid or repeated id", "id", "Survie"},
      {"underscore", mode_json("a_b"), "mode dropped: invalid or repeated id", "id", "a_b"},
      {"leading dash", mode_json("-a"), "mode dropped: invalid or repeated id", "id", "-a"},
      {"empty", mode_json(""), "mode dropped: invalid or repeated id", "id"},
      {"dot dot", mode_json(".."), "mode dropped: invalid or repeated id", "id", ".."},
      {"slash", mode_json("a/b"), "mode dropped: invalid or repeated id", "id", "a/b"},
      {"backslash", mode_json(R"(a\\b)"), "mode dropped: invalid or repeated id", "id"},
      {"control character", mode_json(R"(a\u0000b)"), "mode dropped: invalid or repeated id", "id"},
      {"non-ASCII", mode_json("créatif"), "mode dropped: invalid or repeated id", "id", "créatif"},
      {"repeated", mode_json("good"), "mode dropped: invalid or repeated id", "id", "good"},
      {"data icon", mode_json("x", R"("icon":"data:image/png;base64,AAAA","backdrop":{"kind":"aurora","base":"b","blobs":[]},"tint":["#1","#2"])"),
       "mode dropped: bad art", "error", "data:image/png;base64,AAAA: "},
      {"ftp logo", mode_json("x", R"("icon":"i.png","logo":"FTP://files.example/l.png","backdrop":{"kind":"aurora","base":"b","blobs":[]},"tint":["#1","#2"])"),
       "mode dropped: bad art", "error", "ftp://files.example/l.png: not http(s)"},
      {"unparsable backdrop", mode_json("x", R"("icon":"i.png","backdrop":{"kind":"image","src":"http://[::1/b.png"},"tint":["#1","#2"])"),
       "mode dropped: bad art", "error", "http://[::1/b.png: "},
      {"client mod elsewhere", mode_json("x", aurora_art, client_mod("https://cdn.example/v1/mods/x.jar")),
       "mode dropped: bad client mod", "error",
       "https://cdn.example/v1/mods/x.jar: client mod must be served under https://launcher.tessaly.invalid/v1/mods/"},
      {"client mod with ..", mode_json("x", aurora_art, client_mod("https://launcher.tessaly.invalid/v1/mods/../x.jar")),
       "mode dropped: bad client mod", "error", "must be served under"},
      {"client mod with .. in the query", mode_json("x", aurora_art, client_mod("https://launcher.tessaly.invalid/v1/mods/x.jar?p=..")),
       "mode dropped: bad client mod", "error", "must be served under"},
      {"client mod host in capitals", mode_json("x", aurora_art, client_mod("https://LAUNCHER.tessaly.invalid/v1/mods/x.jar")),
       "mode dropped: bad client mod", "error", "must be served under"},
      {"client mod sha1 of 39", mode_json("x", aurora_art, client_mod("https://launcher.tessaly.invalid/v1/mods/x.jar", std::string(39, 'a'))),
       "mode dropped: bad client mod", "error",
       "https://launcher.tessaly.invalid/v1/mods/x.jar: client mod sha1 is not 40 hex digits"},
      {"client mod sha1 of 41", mode_json("x", aurora_art, client_mod("https://launcher.tessaly.invalid/v1/mods/x.jar", std::string(41, 'a'))),
       "mode dropped: bad client mod", "error", "sha1 is not 40 hex digits"},
      {"client mod sha1 not hex", mode_json("x", aurora_art, client_mod("https://launcher.tessaly.invalid/v1/mods/x.jar", std::string(40, 'g'))),
       "mode dropped: bad client mod", "error", "sha1 is not 40 hex digits"},
      {"client mod folder", mode_json("x", aurora_art, client_mod("https://launcher.tessaly.invalid/v1/mods/")),
       "mode dropped: bad client mod", "error",
       "https://launcher.tessaly.invalid/v1/mods/: client mod url does not name a .jar"},
      {"client mod .jar alone", mode_json("x", aurora_art, client_mod("https://launcher.tessaly.invalid/v1/mods/.jar")),
       "mode dropped: bad client mod", "error", "does not name a .jar"},
      {"client mod in capitals", mode_json("x", aurora_art, client_mod("https://launcher.tessaly.invalid/v1/mods/X.JAR")),
       "mode dropped: bad client mod", "error", "does not name a .jar"},
  };
  // "good" always comes first. In the "repeated" row, the second copy is therefore the one
  // dropped.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh capture for each row keeps the warning count for that row at exactly one.
    const test::LogCapture logs;
    auto modes = parse(manifest_json({mode_json("good"), c.mode}));
    ASSERT_TRUE(modes) << core_error_display(modes.error());
    EXPECT_EQ(ids(*modes), std::vector<std::string>{"good"});
    const auto warnings = logs.events(log::Level::Warn, "tess_core::modes");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].message, c.message);
    const std::string* field = warnings[0].field(c.field);
    ASSERT_NE(field, nullptr);
    // An empty `detail` is found at position 0, so rows without one only check that the field
    // exists.
    EXPECT_NE(field->find(c.detail), std::string::npos) << *field;
  }
}

TEST(CatalogValidation, AcceptsWhatTheRulesAllow) {
  const test::LogCapture logs;
  const std::string jar = "https://launcher.tessaly.invalid/v1/mods/a.jar";
  // Unknown keys at any level are ignored. Ids may end in or double a dash, be 40 characters long
  // or be a single digit. Uppercase sha1 hex and a query on the jar URL are accepted.
  auto modes = parse(manifest_json(
      {mode_json("ends-"), mode_json("two--dashes"), mode_json(std::string(40, 'z')), mode_json("0"),
       mode_json("m1", aurora_art, client_mod(jar + "?v=2", "0123456789ABCDEF0123456789ABCDEF01234567") +
                                       R"(,"unknown":{"deep":[1,2,3]})"),
       mode_json("m2", R"("icon":"https://launcher.tessaly.invalid/x/../v1/art/A%20b.png","backdrop":{"kind":"aurora","base":"b","blobs":[]},"tint":["#1","#2"],"extra":1)")},
      R"(,"unknown":true,"published":3)"));
  ASSERT_TRUE(modes) << core_error_display(modes.error());
  EXPECT_EQ(ids(*modes), (std::vector<std::string>{"ends-", "two--dashes", std::string(40, 'z'), "0", "m1", "m2"}));
  // No event of any level or target was logged.
  EXPECT_TRUE(logs.events().empty());
  // The client mod URL keeps its query as written, whereas art URLs are normalised: m2's
  // "x/../v1/art/A%20b.png" collapses to "/v1/art/A%20b.png".
  EXPECT_EQ((*modes)[4].client_mod->url, jar + "?v=2") << "the client mod URL is kept as written";
  EXPECT_EQ((*modes)[5].art.icon, "https://launcher.tessaly.invalid/v1/art/A%20b.png");
}

TEST(CatalogValidation, ADroppedModeReservesNoId) {
  const test::LogCapture logs;
  // The first "x" fails on its ftp icon before its id is recorded. The second "x" (with
  // `image_art`) is therefore kept and the third is dropped as a repeat.
  auto modes = parse(manifest_json({mode_json("x", R"("icon":"ftp://a/b.png","backdrop":{"kind":"aurora","base":"b","blobs":[]},"tint":["#1","#2"])"),
                                    mode_json("x", image_art), mode_json("x")}));
  ASSERT_TRUE(modes);
  ASSERT_EQ(ids(*modes), std::vector<std::string>{"x"});
  EXPECT_EQ((*modes)[0].art.logo, "https://launcher.tessaly.invalid/v1/art/x-logo.webp") << "the second one stays";
  const auto warnings = logs.events(log::Level::Warn, "tess_core::modes");
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0].message, "mode dropped: bad art");
  EXPECT_EQ(warnings[1].message, "mode dropped: invalid or repeated id");
}

// An empty `expected` marks a row that must parse successfully; the array form `[1,[mode]]` is
// accepted. The other texts are matched as substrings. For `{"modes":[]}`, column 12 is the
// closing brace, where the missing `schema` is noticed.
TEST(CatalogValidation, FailsAsAWholeOnlyWithoutAManifestOrAMode) {
  const struct {
    std::string_view what;
    std::string manifest;
    std::string_view expected;
  } cases[] = {
      {"schema 2", R"({"schema":2,"modes":[)" + mode_json("ok") + "]}", "modes manifest schema 2 (this launcher reads 1)"},
      {"no modes", R"({"schema":1,"modes":[]})", "modes manifest lists no usable mode"},
      {"every mode dropped", manifest_json({mode_json("Bad"), "null"}), "modes manifest lists no usable mode"},
      {"no schema", R"({"modes":[]})", "missing field `schema` at line 1 column 12"},
      {"array form", R"([1,[)" + mode_json("ok") + "]]", ""},
      {"not JSON", "<html>", "expected value at line 1 column 1"},
      {"trailing text", manifest_json({mode_json("ok")}) + " x", "trailing characters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto modes = parse(c.manifest);
    if (c.expected.empty()) {
      EXPECT_TRUE(modes);
      continue;
    }
    ASSERT_FALSE(modes);
    EXPECT_NE(invalid_text(modes.error()).find(c.expected), std::string::npos) << invalid_text(modes.error());
  }
}

// The name is the last path segment before any query or fragment. It must end in a lowercase
// ".jar" with a non-empty stem. A bare "x.jar" also yields a name, and slashes in a query do not
// count.
TEST(ModeRecord, ClientModFileName) {
  const struct {
    std::string_view url;
    std::optional<std::string> name;
  } cases[] = {
      {"https://h/v1/mods/tessaly-survie-1.0.jar", "tessaly-survie-1.0.jar"},
      {"https://h/v1/mods/a.jar?sig=x/y.zip#f", "a.jar"},
      {"https://h/v1/mods/x.jar#frag", "x.jar"},
      {"x.jar", "x.jar"},
      {"https://h/v1/mods/.jar", std::nullopt},
      {"https://h/v1/mods/X.JAR", std::nullopt},
      {"https://h/v1/mods/x.zip", std::nullopt},
      {"https://h/v1/mods/", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // Only the URL matters here, so the sha1 is empty and the size is 0.
    EXPECT_EQ(client_mod_file_name(ClientMod{std::string(c.url), "", 0}), c.name);
  }
}

TEST(ModeRecord, ListsAreEqualOnlyInTheSameOrder) {
  auto a = *parse(manifest_json({mode_json("a"), mode_json("b")}));
  auto b = *parse(manifest_json({mode_json("b"), mode_json("a")}));
  // Lists compare position by position and field by field: the same modes in another order differ,
  // and so does a change to a single tint.
  EXPECT_TRUE(modes_list_eq(a, a));
  EXPECT_FALSE(modes_list_eq(a, b));
  auto c = a;
  c[1].art.tint[1] = "#000000";
  EXPECT_FALSE(modes_list_eq(a, c));
}

TEST(BuiltinCatalog, ValidatesWholeAgainstTheBuildsServiceRoot) {
  const test::LogCapture logs;
  auto modes = builtin_modes();
  ASSERT_TRUE(modes) << core_error_display(modes.error());
  // The built-in manifest must keep every row.
  EXPECT_TRUE(logs.events().empty()) << "no row of the built-in manifest may be dropped";
  // The built-in catalog holds 7 modes. Each has a client mod naming a jar and a ".webp" icon
  // under "/v1/art/", and exactly one has an aurora backdrop.
  ASSERT_EQ(modes->size(), 7u);
  int aurora = 0;
  for (const auto& m : *modes) {
    SCOPED_TRACE(m.id);
    ASSERT_TRUE(m.client_mod);
    EXPECT_TRUE(client_mod_file_name(*m.client_mod));
    EXPECT_TRUE(m.art.icon.ends_with(".webp"));
    EXPECT_NE(m.art.icon.find("/v1/art/"), std::string::npos);
    // The bool adds 0 or 1.
    aurora += std::holds_alternative<AuroraBackdrop>(m.art.backdrop.value);
  }
  EXPECT_EQ(aurora, 1);
  // The built-in manifest's stamp is 0.
  EXPECT_EQ(manifest_stamp(builtin_manifest()), 0u);
}

}  // namespace
}  // namespace tess::modes
