/*
 * Tests how game modes and the catalog manifest are read. read_mode parses a document to
 * json::Unbound and passes it to game_mode_from, the same path catalog elements take, and checks
 * that its errors carry no position. The tests cover required keys and defaults, object and array
 * forms, wrong-type messages, repeated keys, the lenient account kinds list, backdrops and art
 * with optional trailing fields, and the RawManifest envelope and publish stamp.
 */
#include <gtest/gtest.h>

#include <optional>

#include "modes/records.hpp"
#include "record_cases.hpp"

namespace tess::modes {
namespace {

using accounts::AccountKind;
using test::failure;

// All 13 fields appear in declared order, which array_of(kMode, 13) relies on.
const std::vector<test::Member> kMode = {
    {"id", "\"survie\""},
    {"name", "\"Survie\""},
    {"tagline", "\"Le monde ouvert\""},
    {"minecraft", "\"1.21.1\""},
    {"server", R"({"host":"play.example","port":25565})"},
    {"accounts", R"(["offline"])"},
    {"accent", "\"#aabbcc\""},
    {"recommendedRamMb", "6144"},
    {"available", "false"},
    {"playersKey", "\"SURVIE\""},
    {"newsTag", "\"survie\""},
    {"clientMod",
     R"({"url":"https://l.example/v1/mods/a.jar","sha1":"0123456789abcdef0123456789abcdef01234567","size":12})"},
    {"art",
     R"({"icon":"art/i.webp","backdrop":{"kind":"image","src":"art/b.webp"},"tint":["#000000","#ffffff"]})"}};

// Modes are read from the elements of an already-read catalog, so errors carry no position.
std::expected<GameMode, json::JsonError> read_mode(std::string_view doc) {
  // A parse failure is returned as is, with its position. Only errors from game_mode_from are
  // checked for having none.
  auto element = json::read_bytes<json::Unbound>(doc);
  if (!element) return std::unexpected(element.error());
  auto mode = game_mode_from(*element);
  if (!mode) {
    EXPECT_FALSE(mode.error().position) << mode.error().message;
  }
  return mode;
}

TEST(GameMode, RequiredKeysDefaultsAndArrayForm) {
  test::expect_required_keys(read_mode, kMode,
                             {"id", "name", "tagline", "minecraft", "server", "accent", "art"});
  test::expect_array_form(read_mode, kMode, 13, "GameMode");

  auto minimal = read_mode(
      R"({"id":"a","name":"A","tagline":"t","minecraft":"1.21.1",)"
      R"("server":{"host":"h","port":25565},"accent":"#000000",)"
      R"("art":{"icon":"i","backdrop":{"kind":"aurora","base":"#000","blobs":[]},"tint":["a","b"]}})");
  ASSERT_TRUE(minimal) << failure(minimal);
  // With accounts absent, both kinds are allowed, microsoft first.
  EXPECT_EQ(minimal->accounts.kinds, (std::vector{AccountKind::Microsoft, AccountKind::Offline}));
  EXPECT_EQ(minimal->recommended_ram_mb, 4096u);
  EXPECT_TRUE(minimal->available);
  EXPECT_FALSE(minimal->players_key);
  EXPECT_FALSE(minimal->news_tag);
  EXPECT_FALSE(minimal->client_mod);
  EXPECT_EQ(minimal->art.logo_height, 0u);

  auto full = read_mode(test::object_of(kMode));
  ASSERT_TRUE(full) << failure(full);
  EXPECT_EQ(full->server.port, 25565);
  EXPECT_EQ(full->client_mod->size, 12u);
  // An image backdrop's focus defaults to "50% 50%".
  EXPECT_EQ(std::get<ImageBackdrop>(full->art.backdrop.value).focus, "50% 50%");
  auto array_form = read_mode(test::array_of(kMode, 13));
  ASSERT_TRUE(array_form) << failure(array_form);
  // The object and array forms of the same mode compare equal.
  EXPECT_EQ(*full, *array_form);
}

TEST(GameMode, ValuesOfTheWrongKind) {
  // A port must fit u16 (0 to 65535), so 65536 and -1 fail, as do a string, a float and null. tint
  // must have exactly two elements, and one or three fail with different messages.
  test::expect_wrong_types(
      read_mode, kMode,
      {{"recommendedRamMb", "null", "invalid type: null, expected u32"},
       {"accounts", "\"offline\"", "invalid type: string \"offline\", expected a sequence"},
       {"server", R"({"host":"h","port":65536})", "invalid value: integer `65536`, expected u16"},
       {"server", R"({"host":"h","port":-1})", "invalid value: integer `-1`, expected u16"},
       {"server", R"({"host":"h","port":"25565"})", "invalid type: string \"25565\", expected u16"},
       {"server", R"({"host":"h","port":1.5})", "invalid type: floating point `1.5`, expected u16"},
       {"server", R"({"host":"h","port":null})", "invalid type: null, expected u16"},
       {"clientMod", R"({"url":"u","sha1":"s","size":-1})", "invalid value: integer `-1`, expected u64"},
       {"art", R"({"icon":"i","backdrop":{"kind":"video","src":"s"},"tint":["a","b"]})",
        "unknown variant `video`, expected `image` or `aurora`"},
       {"art", R"({"icon":"i","backdrop":{"src":"s"},"tint":["a","b"]})", "missing field `kind`"},
       {"art", R"({"icon":"i","backdrop":{"kind":"aurora","blobs":[]},"tint":["a","b"]})",
        "missing field `base`"},
       {"art", R"({"icon":"i","backdrop":{"kind":"image","src":"s"},"tint":["a"]})",
        "invalid length 1, expected an array of length 2"},
       {"art", R"({"icon":"i","backdrop":{"kind":"image","src":"s"},"tint":["a","b","c"]})",
        "invalid length 3, expected fewer elements in array"}});
  // null for an optional field reads as none.
  auto null_key = read_mode(test::object_of(kMode, {}, "playersKey", "null"));
  ASSERT_TRUE(null_key) << failure(null_key);
  EXPECT_FALSE(null_key->players_key);
  EXPECT_FALSE(read_mode(test::object_of(kMode, {}, "clientMod", "null"))->client_mod);
}

// A key given twice fails the mode, at any depth of its records, even with the same value twice; a key the
// records do not declare may repeat.
TEST(GameMode, AKeyGivenTwiceFailsTheMode) {
  const std::string mode = test::object_of(kMode);
  // The new member goes right after the opening brace of the full object, and substr(1) drops the
  // old brace. For example, "{\"name\":\"Autre\"," is followed by the rest of the mode, so name
  // appears twice.
  const auto with = [&](std::string_view member) { return "{" + std::string(member) + "," + mode.substr(1); };
  EXPECT_EQ(failure(read_mode(with(R"("name":"Autre")"))), "duplicate field `name`");
  // A repeat with the same value still fails.
  EXPECT_EQ(failure(read_mode(with(R"("id":"survie")"))), "duplicate field `id`");
  EXPECT_EQ(failure(read_mode(test::object_of(kMode, {}, "server", R"({"host":"a","port":1,"host":"b"})"))),
            "duplicate field `host`");
  EXPECT_EQ(failure(read_mode(test::object_of(
                kMode, {}, "art", R"({"icon":"i","backdrop":{"kind":"image","src":"a","src":"b"},"tint":["a","b"]})"))),
            "duplicate field `src`");
  EXPECT_EQ(failure(read_mode(test::object_of(
                kMode, {}, "art", R"({"icon":"i","backdrop":{"kind":"image","kind":"image","src":"a"},"tint":["a","b"]})"))),
            "duplicate field `kind`");
  // A key the mode does not declare may repeat without failing.
  auto undeclared = read_mode(with(R"("extra":1,"extra":2)"));
  ASSERT_TRUE(undeclared) << failure(undeclared);
}

TEST(GameMode, AccountKindsAreReadLeniently) {
  auto read_kinds = [](std::string_view accounts) {
    return test::part_of(read_mode(test::object_of(kMode, {}, "accounts", accounts)),
                         [](const GameMode& m) { return m.accounts.kinds; });
  };
  // Unknown names, numbers, objects with a non-null value and objects with two keys are dropped,
  // not failed. Order and repeats are kept, as the second case shows.
  EXPECT_EQ(read_kinds(R"(["offline","guest",3,{"microsoft":1},{"a":null,"b":null}])"),
            std::vector{AccountKind::Offline});
  EXPECT_EQ(read_kinds(R"([{"microsoft":null},"microsoft"])"),
            (std::vector{AccountKind::Microsoft, AccountKind::Microsoft}));
  EXPECT_EQ(read_kinds("[]"), std::vector<AccountKind>{});
  // Names are case sensitive, so "Offline" is dropped.
  EXPECT_EQ(read_kinds(R"(["Offline"])"), std::vector<AccountKind>{});
}

TEST(GameMode, Backdrops) {
  // Each backdrop is wrapped in an otherwise fixed art object.
  auto read_backdrop = [](std::string_view backdrop) {
    return test::part_of(read_mode(test::object_of(
                             kMode, {}, "art",
                             R"({"icon":"i","backdrop":)" + std::string(backdrop) + R"(,"tint":["a","b"]})")),
                         [](const GameMode& m) { return m.art.backdrop; });
  };
  // The focus is defaulted and the zoom optional: absent or null in an object, or left off the end of an
  // array, the zoom is none.
  const struct {
    std::string_view backdrop;
    std::string_view focus;
    std::optional<float> zoom;
  } images[] = {
      {R"({"kind":"image","src":"s","zoom":2})", "50% 50%", 2.0f},
      {R"({"kind":"image","src":"s"})", "50% 50%", std::nullopt},
      {R"({"kind":"image","src":"s","focus":"c","zoom":null})", "c", std::nullopt},
      {R"(["image","s","c",1.5])", "c", 1.5f},
      {R"(["image","s","c",null])", "c", std::nullopt},
      {R"(["image","s","c"])", "c", std::nullopt},
      {R"(["image","s"])", "50% 50%", std::nullopt},
  };
  for (const auto& c : images) {
    auto image = read_backdrop(c.backdrop);
    ASSERT_TRUE(image) << c.backdrop << ": " << failure(image);
    EXPECT_EQ(std::get<ImageBackdrop>(image->value).src, "s") << c.backdrop;
    EXPECT_EQ(std::get<ImageBackdrop>(image->value).focus, c.focus) << c.backdrop;
    EXPECT_EQ(std::get<ImageBackdrop>(image->value).zoom, c.zoom) << c.backdrop;
  }
  // The length counts elements after the kind tag, so ["image"] has 0 where 3 may be given.
  EXPECT_EQ(failure(read_backdrop(R"(["image"])")),
            "invalid length 0, expected struct variant Backdrop::Image with 3 elements");
  EXPECT_EQ(failure(read_backdrop(R"(["image","s","c",null,1])")), "invalid length 4, expected 3 elements in sequence");
  // An aurora ignores keys it does not declare, such as src.
  auto aurora = read_backdrop(R"({"kind":"aurora","base":"#111","blobs":["#222","#333"],"src":"ignored"})");
  ASSERT_TRUE(aurora) << failure(aurora);
  EXPECT_EQ(std::get<AuroraBackdrop>(aurora->value).blobs.size(), 2u);
  EXPECT_EQ(failure(read_backdrop(R"(["aurora","#111"])")),
            "invalid length 1, expected struct variant Backdrop::Aurora with 2 elements");
}

// The badge and the trailer are optional trailing fields: absent or null in an object, or left off the end
// of an array, they are none.
TEST(GameMode, ArtBadgeAndTrailer) {
  auto read_art = [](std::string_view art) {
    return test::part_of(read_mode(test::object_of(kMode, {}, "art", art)), [](const GameMode& m) { return m.art; });
  };
  // A five-element array form of ModeArt. Badge and trailer would be its sixth and seventh
  // elements.
  const std::string head = R"(["i",null,0,{"kind":"aurora","base":"#000","blobs":[]},["a","b"])";
  const std::string object = R"({"icon":"i","backdrop":{"kind":"aurora","base":"#000","blobs":[]},"tint":["a","b"])";
  const struct {
    std::string art;
    std::optional<std::string> badge;
    std::optional<std::string> trailer;
  } cases[] = {
      {head + R"(,"new","xyz"])", "new", "xyz"},
      {head + ",null,null]", std::nullopt, std::nullopt},
      {head + R"(,"new"])", "new", std::nullopt},
      {head + "]", std::nullopt, std::nullopt},
      {object + "}", std::nullopt, std::nullopt},
      {object + R"(,"badge":null,"trailer":"xyz"})", std::nullopt, "xyz"},
  };
  for (const auto& c : cases) {
    auto art = read_art(c.art);
    ASSERT_TRUE(art) << c.art << ": " << failure(art);
    EXPECT_EQ(art->badge, c.badge) << c.art;
    EXPECT_EQ(art->trailer, c.trailer) << c.art;
  }
  // The required fields before them must still be there.
  EXPECT_EQ(failure(read_art(R"(["i",null,0,{"kind":"aurora","base":"#000","blobs":[]}])")),
            "invalid length 4, expected struct ModeArt with 7 elements");
  // Eight elements are one more than ModeArt declares.
  EXPECT_EQ(failure(read_art(head + R"(,"new","xyz",1])")), "invalid length 8, expected fewer elements in array");
}

TEST(RawManifest, EnvelopeAndStamp) {
  // Modes are kept as raw elements, including junk, so one bad mode does not fail the manifest.
  // published may be left out.
  auto manifest = read_raw_manifest_json(R"({"schema":1,"published":7,"modes":[{"id":"a"},"junk",3]})");
  ASSERT_TRUE(manifest) << failure(manifest);
  EXPECT_EQ(manifest->schema, 1u);
  EXPECT_EQ(manifest->modes.size(), 3u);
  // The array form is [schema, modes].
  EXPECT_TRUE(read_raw_manifest_json(R"([1,[]])"));

  const std::vector<test::Member> members = {{"schema", "1"}, {"modes", "[]"}};
  test::expect_required_keys(read_raw_manifest_json, members, {"schema", "modes"});
  test::expect_array_form(read_raw_manifest_json, members, 2, "RawManifest");
  test::expect_wrong_types(read_raw_manifest_json, members,
                           {{"schema", "\"1\"", "invalid type: string \"1\", expected u32"},
                            {"modes", "{}", "invalid type: map, expected a sequence"}});

  // The stamp is the published value. Without it, even in an empty array, the stamp is 0. A
  // negative value fails.
  EXPECT_EQ(read_stamp_json(R"({"schema":1,"published":1734000000,"modes":[]})"), 1734000000u);
  EXPECT_EQ(read_stamp_json(R"({"schema":1,"modes":[]})"), 0u);
  EXPECT_EQ(read_stamp_json("[]"), 0u);
  EXPECT_EQ(failure(read_stamp_json(R"({"published":-1})")), "invalid value: integer `-1`, expected u64");
}

}  // namespace
}  // namespace tess::modes
