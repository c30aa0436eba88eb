/*
 * Checks the compact JSON that page views and records produce for the launcher's pages: camelCase
 * keys, enums as lowercase strings, and how each type writes empty optionals. Mode art leaves
 * empty parts out, while news, sources, packs and profiles write every key and use null. Paths
 * that are not valid UTF-8 make a sources page fail instead of being written. When reading, enum
 * names must match exactly.
 */
#include <gtest/gtest.h>

#include "accounts/link_records.hpp"
#include "server/page_records.hpp"
#include "views/page_views.hpp"

namespace tess::views {
namespace {

using accounts::AccountKind;

// Builds one unavailable mode with fixed fields and the given art, so each test varies only the
// art; its players key, news tag and client mod never appear in the expected page output.
modes::GameMode mode_with(modes::ModeArt art) {
  return modes::GameMode{.id = "survie",
                         .name = "Survie",
                         .tagline = "Le \"vrai\" jeu",
                         .minecraft = "1.21.1",
                         .server = {.host = "play.example", .port = 25565},
                         .accounts = {.kinds = {AccountKind::Offline, AccountKind::Microsoft}},
                         .accent = "#aabbcc",
                         .recommended_ram_mb = 6144,
                         .available = false,
                         .players_key = "SURVIE",
                         .news_tag = "survie",
                         .client_mod = modes::ClientMod{.url = "https://x/a.jar", .sha1 = "s", .size = 1},
                         .art = std::move(art)};
}

TEST(ModesPage, LeavesOutWhatThePageDoesNotUse) {
  // This art has no logo, badge, trailer or zoom, and the expected page has no key for any of
  // them, while a logo height of 0 is still written.
  const modes::ModeArt bare{.icon = "https://l.example/v1/art/i.webp",
                            .logo = {},
                            .logo_height = 0,
                            .backdrop = {.value = modes::ImageBackdrop{.src = "https://l.example/b.webp",
                                                                       .focus = "50% 50%",
                                                                       .zoom = {}}},
                            .tint = {"#000000", "#ffffff"},
                            .badge = {},
                            .trailer = {}};
  const std::vector modes{mode_with(bare)};
  // The accounts field becomes a plain array of kind names, and the quotes in the tagline come out
  // escaped.
  EXPECT_EQ(
      modes_page(modes),
      R"([{"id":"survie","name":"Survie","tagline":"Le \"vrai\" jeu","minecraft":"1.21.1",)"
      R"("server":{"host":"play.example","port":25565},"accounts":["offline","microsoft"],"accent":"#aabbcc",)"
      R"("recommendedRamMb":6144,"available":false,"art":{"icon":"https://l.example/v1/art/i.webp",)"
      R"("logoHeight":0,"backdrop":{"kind":"image","src":"https://l.example/b.webp","focus":"50% 50%"},)"
      R"("tint":["#000000","#ffffff"]}}])");
  // An empty list of modes gives an empty JSON array.
  EXPECT_EQ(modes_page({}), "[]");
}

TEST(ModesPage, ArtWithEveryPart) {
  modes::ModeArt art{
      .icon = "i",
      .logo = "l",
      .logo_height = 48,
      .backdrop = {.value = modes::ImageBackdrop{.src = "s", .focus = "10% 90%", .zoom = 1.0f}},
      .tint = {"a", "b"},
      .badge = "Nouveau",
      .trailer = "abc"};
  const std::vector modes{mode_with(art)};
  const std::string page = modes_page(modes);
  // With every part set, the art's keys come out in declaration order, and a zoom of exactly 1 is
  // written as 1.0, not 1.
  EXPECT_NE(
      page.find(R"("art":{"icon":"i","logo":"l","logoHeight":48,"backdrop":{"kind":"image","src":"s",)"
                R"("focus":"10% 90%","zoom":1.0},"tint":["a","b"],"badge":"Nouveau","trailer":"abc"}})"),
      std::string::npos)
      << page;

  // A fractional zoom keeps its digits: 1.25f is written as 1.25.
  art.backdrop.value = modes::ImageBackdrop{.src = "s", .focus = "c", .zoom = 1.25f};
  EXPECT_NE(modes_page(std::vector{mode_with(art)}).find(R"("zoom":1.25})"), std::string::npos);
  // The backdrop is a variant whose kind key names the alternative it holds; an aurora backdrop
  // writes base and blobs instead of src and focus.
  art.backdrop.value = modes::AuroraBackdrop{.base = "#111", .blobs = {"#222", "#333"}};
  EXPECT_NE(modes_page(std::vector{mode_with(art)})
                .find(R"("backdrop":{"kind":"aurora","base":"#111","blobs":["#222","#333"]})"),
            std::string::npos);
  // The client mod is never part of the modes page, even though every mode here has one.
  EXPECT_EQ(modes_page(std::vector{mode_with(art)}).find("clientMod"), std::string::npos);
}

TEST(SourcesPages, NullsAndPaths) {
  const std::vector<options::OptionsSource> sources{
      {.source = "Prism Launcher",
       .profile = {},
       .path = "/home/é/.local/share/PrismLauncher/instances/a/options.txt",
       .modified_ms = 1734000000000,
       .language = {}},
      {.source = "Tessaly",
       .profile = "Survie",
       .path = "/d/instances/survie/options.txt",
       .modified_ms = 0,
       .language = "fr_fr"}};
  // Option sources write every key: an empty profile or language becomes null, the non-ASCII path
  // passes through unescaped, and the millisecond time is written as a plain integer.
  EXPECT_EQ(
      options_sources_page(sources).value(),
      R"([{"source":"Prism Launcher","profile":null,"path":"/home/é/.local/share/PrismLauncher/instances/a/options.txt",)"
      R"("modifiedMs":1734000000000,"language":null},{"source":"Tessaly","profile":"Survie",)"
      R"("path":"/d/instances/survie/options.txt","modifiedMs":0,"language":"fr_fr"}])");

  const std::vector<packs::PackSource> packs{{.kind = packs::PackKind::Shader,
                                              .source = "Modrinth App",
                                              .profile = {},
                                              .name = "Complementary.zip",
                                              .path = "/p/shaderpacks/Complementary.zip",
                                              .size_bytes = 1024,
                                              .description = "",
                                              .icon = {},
                                              .format = {},
                                              .compat = packs::PackCompat::Unknown,
                                              .enabled = true,
                                              .already = false,
                                              .modified_ms = 5}};
  // Packs write kind and compat as lowercase names, an empty icon and format as null, and an empty
  // description as an empty string.
  EXPECT_EQ(
      pack_sources_page(packs).value(),
      R"([{"kind":"shader","source":"Modrinth App","profile":null,"name":"Complementary.zip",)"
      R"("path":"/p/shaderpacks/Complementary.zip","sizeBytes":1024,"description":"","icon":null,"format":null,)"
      R"("compat":"unknown","enabled":true,"already":false,"modifiedMs":5}])");

  // A path that is not valid UTF-8 makes the whole page fail, with an invalid-data error that
  // names the path.
  options::OptionsSource broken = sources[0];
  broken.path = "/p/\xff/options.txt";
  auto refused = options_sources_page(std::vector{broken});
  ASSERT_FALSE(refused);
  EXPECT_EQ(core_error_display(refused.error()), "invalid data: path contains invalid UTF-8 characters");
  packs::PackSource broken_pack = packs[0];
  // A malformed byte sequence in a pack path is refused as well.
  broken_pack.path = "/p/\xc3(";
  EXPECT_FALSE(pack_sources_page(std::vector{broken_pack}));
}

TEST(PackPages, ImportResultAndKind) {
  const packs::PackImportResult result{.copied = {"a.zip"},
                                       .kept = {},
                                       .enabled = {"a.zip", "b"},
                                       .failed = {{.name = "c.zip", .code = "invalid_data"}}};
  // The import result writes all four lists, an empty one as [], and each failure as its name and
  // code.
  EXPECT_EQ(
      json::write_compact(result),
      R"({"copied":["a.zip"],"kept":[],"enabled":["a.zip","b"],"failed":[{"name":"c.zip","code":"invalid_data"}]})");
  // A compat value on its own serializes to a bare lowercase string.
  EXPECT_EQ(json::write_compact(packs::PackCompat::Older), "\"older\"");

  // Reading a pack kind accepts a plain string.
  EXPECT_EQ(json::read_bytes<packs::PackKind>("\"resource\""), packs::PackKind::Resource);
  // It also accepts an object whose single key names the variant.
  EXPECT_EQ(json::read_bytes<packs::PackKind>(R"({"shader":null})"), packs::PackKind::Shader);
  auto capital = json::read_bytes<packs::PackKind>("\"Resource\"");
  ASSERT_FALSE(capital);
  // Variant names are case-sensitive, and the error lists both accepted names.
  EXPECT_EQ(capital.error().message, "unknown variant `Resource`, expected `resource` or `shader`");
}

TEST(NewsPage, EveryKeyAlwaysPresent) {
  const server::NewsPage page{
      .synced = true,
      .items = {{.id = "n1",
                 .category = server::NewsCategory::Changelog,
                 .kind = {},
                 .title = {},
                 .excerpt = "e",
                 .content = "c",
                 .thumbnail = {},
                 .images = {},
                 .published_at = "2024-06-01",
                 .edited_at = {},
                 .url = {}},
                {.id = "n2",
                 .category = server::NewsCategory::News,
                 .kind = server::NewsKind::Teaser,
                 .title = "T",
                 .excerpt = "",
                 .content = "",
                 .thumbnail = server::NewsImage{.url = "https://i", .width = 640, .height = 360},
                 .images = {{.url = "https://j", .width = 1, .height = 2}},
                 .published_at = "p",
                 .edited_at = "q",
                 .url = "https://discord.com/channels/1/2"}}};
  // Every news key is written even when it is empty: missing kind, title, thumbnail, edit time and
  // link become null, no images becomes [], and category and kind come out lowercase.
  EXPECT_EQ(
      json::write_compact(page),
      R"({"synced":true,"items":[{"id":"n1","category":"changelog","kind":null,"title":null,"excerpt":"e",)"
      R"("content":"c","thumbnail":null,"images":[],"publishedAt":"2024-06-01","editedAt":null,"url":null},)"
      R"({"id":"n2","category":"news","kind":"teaser","title":"T","excerpt":"","content":"",)"
      R"("thumbnail":{"url":"https://i","width":640,"height":360},"images":[{"url":"https://j","width":1,)"
      R"("height":2}],"publishedAt":"p","editedAt":"q","url":"https://discord.com/channels/1/2"}]})");
}

TEST(AccountLinkPage, ThreeStates) {
  // The state key says which variant the link holds; offline and not-member carry nothing else.
  EXPECT_EQ(json::write_compact(accounts::AccountLink{.value = accounts::LinkOffline{}}),
            R"({"state":"offline"})");
  EXPECT_EQ(json::write_compact(accounts::AccountLink{.value = accounts::LinkNotMember{}}),
            R"({"state":"notMember"})");

  // The profile is read from a web API reply: the unknown extra field is dropped, and the uuid is
  // accepted without dashes and in capitals.
  auto profile = json::read_bytes<accounts::MeResponse>(
      R"({"player":{"uuid":"CCED95F30A844377B8C18E60CF1B3FEA","name":"Color_yr","quelt":-5,"credits":7,)"
      R"("rank":{"id":2,"name":"Héros"},"boost":{"active":true,"until":"2025-01-01"},)"
      R"("leveling":{"level":4,"experience":10,"requiredExperience":100},"extra":{"x":1}}})");
  ASSERT_TRUE(profile) << profile.error().message;
  // Written back, the uuid is in dashed lowercase form, and the absent rank color, rank expiry and
  // clan are written as null.
  EXPECT_EQ(
      json::write_compact(accounts::AccountLink{.value = accounts::LinkMember{.profile = profile->player}}),
      R"({"state":"member","profile":{"uuid":"cced95f3-0a84-4377-b8c1-8e60cf1b3fea","name":"Color_yr",)"
      R"("quelt":-5,"credits":7,"rank":{"id":2,"name":"Héros","colorHtml":null,"expiresAt":null},)"
      R"("boost":{"active":true,"until":"2025-01-01"},"leveling":{"level":4,"experience":10,)"
      R"("requiredExperience":100},"clan":null}})");
  // A clan with no tag writes its tag as null.
  profile->player.clan = accounts::TessalyClan{.name = "Les Fous", .tag = {}};
  EXPECT_NE(json::write_compact(profile->player).find(R"("clan":{"name":"Les Fous","tag":null}})"),
            std::string::npos);
}

TEST(PlayersPage, MapsInModeIdOrder) {
  server::PlayersView view;
  view.players = {{"zeta", 3}, {"alpha", 12}, {"Beta", 0}};
  view.status = {{"zeta", server::ServerState::Maintenance}, {"alpha", server::ServerState::Online}};
  // Both maps are written with keys in byte order, so the capitalised key comes before the
  // lowercase ones; a mode with no status entry simply has no key in status.
  EXPECT_EQ(json::write_compact(view),
            R"({"players":{"Beta":0,"alpha":12,"zeta":3},"status":{"alpha":"online","zeta":"maintenance"}})");
  // An empty view still writes both maps as {}.
  EXPECT_EQ(json::write_compact(server::PlayersView{}), R"({"players":{},"status":{}})");
}

}  // namespace
}  // namespace tess::views
