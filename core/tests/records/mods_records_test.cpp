/*
 * Checks the JSON readers and writers for the mod records: the player's mod list, the mods lock,
 * Modrinth pack indexes and Modrinth API replies. Each record gets a table of named members. Small
 * read_* wrappers place one entry in the smallest enclosing document its reader accepts, and
 * test::part_of pulls that entry back out, so an error in the entry surfaces as the whole read's
 * message. The shared checks from record_cases.hpp then drop each member in turn, shorten the
 * array form and swap in wrong-typed values. Fixture tests read stored real documents, and round
 * trips write a record and read the text back.
 */
#include <gtest/gtest.h>

#include "mods/modrinth_records.hpp"
#include "mods/pack_index.hpp"
#include "mods/records.hpp"
#include "record_cases.hpp"

namespace tess::mods {
namespace {

using test::failure;

// array_of takes values by position, so these members must keep the record's positional order for
// the array-form checks to read them.
const std::vector<test::Member> kPlayerMod = {
    {"project", "\"AANobbMI\""}, {"slug", "\"sodium\""},       {"name", "\"Sodium\""},
    {"description", "\"fast\""}, {"iconUrl", "\"https://i\""}, {"version", "\"v1\""},
    {"enabled", "true"},         {"explicit", "false"},        {"requiredBy", R"(["P7dR8mSH"])"},
    {"metadataChecked", "true"}};

// Reads one PlayerMod as the only entry of a schema-1 file. On success part_of returns mods[0]; on
// failure the file reader's error passes through unchanged, so messages name the failing key of
// the entry itself.
std::expected<PlayerMod, json::JsonError> read_player_mod(std::string_view doc) {
  return test::part_of(read_player_mods_json(R"({"schema":1,"mods":[)" + std::string(doc) + "]}"),
                       [](const PlayerMods& mods) { return mods.mods.at(0); });
}

TEST(PlayerMods, Entries) {
  // Only these five keys are required, and every other member must still read when left out; the
  // defaults it falls back to are checked below.
  test::expect_required_keys(read_player_mod, kPlayerMod,
                             {"project", "slug", "version", "enabled", "explicit"});
  // kPlayerMod has ten members, so this reads all ten values and then seven, one short of the
  // required prefix of eight. The seven-value array must fail with "invalid length 7, expected
  // struct PlayerMod with 10 elements", even though name and description are optional as object
  // keys.
  test::expect_array_form(read_player_mod, kPlayerMod, 8, "PlayerMod");
  // Only the required keys, with explicit set to true, so is_explicit is read from that key and
  // every other field takes its default.
  auto bare = read_player_mod(R"({"project":"p","slug":"s","version":"v","enabled":false,"explicit":true})");
  ASSERT_TRUE(bare) << failure(bare);
  EXPECT_EQ(bare->name, "");
  EXPECT_EQ(bare->description, "");
  EXPECT_FALSE(bare->icon_url);
  EXPECT_TRUE(bare->required_by.empty());
  EXPECT_FALSE(bare->metadata_checked);
  EXPECT_TRUE(bare->is_explicit);
  test::expect_wrong_types(read_player_mod, kPlayerMod,
                           {{"name", "null", "invalid type: null, expected a string"},
                            {"enabled", "\"yes\"", "invalid type: string \"yes\", expected a boolean"},
                            {"requiredBy", "[1]", "invalid type: integer `1`, expected a string"}});
  // iconUrl accepts null as no icon, while name rejects null as the table above shows.
  EXPECT_FALSE(read_player_mod(test::object_of(kPlayerMod, {}, "iconUrl", "null"))->icon_url);
}

TEST(PlayerMods, File) {
  // The mods key may be left out and reads as an empty list, but schema is required.
  auto empty = read_player_mods_json(R"({"schema":1})");
  ASSERT_TRUE(empty) << failure(empty);
  EXPECT_TRUE(empty->mods.empty());
  EXPECT_EQ(failure(read_player_mods_json(R"({"mods":[]})")), "missing field `schema`");
  // The array form needs at least its first value: an empty array fails and names both members,
  // while [7], holding only that first value, still reads.
  EXPECT_EQ(failure(read_player_mods_json("[]")),
            "invalid length 0, expected struct PlayerMods with 2 elements");
  EXPECT_TRUE(read_player_mods_json("[7]"));

  // Builds a one-mod file from the full kPlayerMod object; the dereference relies on that read
  // succeeding, which the Entries test checks.
  const PlayerMods mods{.schema = 1, .mods = {*read_player_mod(test::object_of(kPlayerMod))}};
  const std::string pretty = json::write_pretty(mods);
  // The pretty writer indents by two spaces, puts schema before mods, and writes entries with the
  // camelCase keys the reader takes.
  EXPECT_TRUE(pretty.starts_with("{\n  \"schema\": 1,\n  \"mods\": [\n    {\n      \"project\": ")) << pretty;
  // Reading the pretty text back must give an equal PlayerMods, so every field that is written is
  // read back the same way.
  EXPECT_EQ(read_player_mods_json(pretty), mods);
}

// The required keys are path, sha1, size and origin, as checked below. stale is last in positional
// order.
const std::vector<test::Member> kLockFile = {{"path", "\"mods/sodium.jar\""},
                                             {"sha1", "\"abc\""},
                                             {"size", "12"},
                                             {"url", "\"https://cdn/x.jar\""},
                                             {"origin", "\"player\""},
                                             {"project", "\"p\""},
                                             {"version", "\"v\""},
                                             {"stale", "true"}};

// The envelope carries minecraft and loader because ModsLock requires them along with schema;
// without them every entry read would fail on the envelope rather than on the entry.
std::expected<LockFile, json::JsonError> read_lock_file(std::string_view doc) {
  return test::part_of(
      read_mods_lock_json(R"({"schema":1,"minecraft":"1.21.1","loader":{"kind":"fabric","version":"0.16.9"},)"
                          R"("files":[)" +
                          std::string(doc) + "]}"),
      [](const ModsLock& lock) { return lock.files.at(0); });
}

TEST(ModsLock, Files) {
  test::expect_required_keys(read_lock_file, kLockFile, {"path", "sha1", "size", "origin"});
  // The optional project and version stand in the array form (null allowed); only the defaulted stale
  // may be left off.
  test::expect_array_form(read_lock_file, kLockFile, 7, "LockFile");
  // Seven values cover everything but stale: version is read from the seventh slot, and stale
  // falls back to false.
  auto short_entry = read_lock_file(test::array_of(kLockFile, 7));
  ASSERT_TRUE(short_entry) << failure(short_entry);
  EXPECT_EQ(short_entry->version, "v");
  EXPECT_FALSE(short_entry->stale);
  test::expect_wrong_types(
      read_lock_file, kLockFile,
      {{"origin", "\"user\"", "unknown variant `user`, expected one of `pack`, `player`, `studio`"},
       {"origin", R"({"studio":null,"pack":null})", "expected value"},
       {"size", "-12", "invalid value: integer `-12`, expected u64"},
       {"stale", "null", "invalid type: null, expected a boolean"}});
  EXPECT_EQ(read_lock_file(test::object_of(kLockFile, {}, "origin", R"({"studio":null})"))->origin,
            FileOrigin::Studio);
  EXPECT_FALSE(read_lock_file(test::object_of(kLockFile, "stale"))->stale);
}

TEST(ModsLock, Lock) {
  // pack, files and unresolved are optional. pack gives four keys here, which leaves its name to
  // default.
  const std::vector<test::Member> lock = {
      {"schema", "1"},
      {"minecraft", "\"1.21.1\""},
      {"loader", R"({"kind":"fabric","version":"0.16.9"})"},
      {"pack", R"({"project":"p","versionId":"v","versionNumber":"1.0","mrpackSha1":"abc"})"},
      {"files", "[]"},
      {"unresolved", R"(["x"])"}};
  test::expect_required_keys(read_mods_lock_json, lock, {"schema", "minecraft", "loader"});
  // With six members, the three-value array must fail with "invalid length 3, expected struct
  // ModsLock with 6 elements".
  test::expect_array_form(read_mods_lock_json, lock, 4, "ModsLock");
  // LockLoader needs both kind and version. LockPack needs mrpackSha1 and has five elements in
  // array form, so both the shortened array and the empty array fail naming 5.
  test::expect_wrong_types(
      read_mods_lock_json, lock,
      {{"loader", R"({"kind":"fabric"})", "missing field `version`"},
       {"loader", R"(["fabric"])", "invalid length 1, expected struct LockLoader with 2 elements"},
       {"pack", R"({"project":"p","versionId":"v","versionNumber":"1.0"})", "missing field `mrpackSha1`"},
       {"pack", R"(["p","v","1.0"])", "invalid length 3, expected struct LockPack with 5 elements"},
       {"pack", "[]", "invalid length 0, expected struct LockPack with 5 elements"}});
  auto read = read_mods_lock_json(test::object_of(lock));
  ASSERT_TRUE(read) << failure(read);
  // name is absent from the pack object, so it reads as an empty string.
  EXPECT_EQ(read->pack->name, "");
  // A null pack reads as no pack.
  EXPECT_FALSE(read_mods_lock_json(test::object_of(lock, {}, "pack", "null"))->pack);
  // The pretty writer's output must read back to an equal lock, including pack and unresolved.
  EXPECT_EQ(read_mods_lock_json(json::write_pretty(*read)), *read);
}

// Reads stored Modrinth pack indexes; the expected names, versions and counts are those of the
// fixture files.
TEST(PackIndex, ReadsRealIndexes) {
  auto index = read_pack_index_json(test::fixture("mrpack/modrinth.index.json"));
  ASSERT_TRUE(index) << failure(index);
  EXPECT_EQ(index->name, "The 128MB Pack");
  EXPECT_EQ(index->version_id, "0.0.1a");
  EXPECT_EQ(index->dependencies.at("fabric-loader"), "0.14.24");
  ASSERT_EQ(index->files.size(), 8u);
  EXPECT_EQ(index->files[0].env->client, "required");
  EXPECT_EQ(index->files[0].file_size, 719016u);
  // The Forge fixture goes through the same reader, and only its entry count is checked.
  auto forge = read_pack_index_json(test::fixture("mrpack/modrinth.index.forge.json"));
  ASSERT_TRUE(forge) << failure(forge);
  EXPECT_EQ(forge->files.size(), 174u);
}

TEST(PackIndex, Files) {
  // env and fileSize are optional and nullable, but env comes third, before the required
  // downloads, so the array form still needs a slot for it.
  const std::vector<test::Member> file = {
      {"path", "\"mods/a.jar\""},
      {"hashes", R"({"sha1":"s","sha512":"t"})"},
      {"env", R"({"client":"unsupported","server":"anything"})"},
      {"downloads", R"(["https://cdn.modrinth.com/data/AAAA/versions/b/a.jar"])"},
      {"fileSize", "10"}};
  // Places one file in the smallest index the reader accepts, with name and versionId, and returns
  // files[0].
  auto read_file = [](std::string_view doc) {
    return test::part_of(
        read_pack_index_json(R"({"name":"n","versionId":"v","files":[)" + std::string(doc) + "]}"),
        [](const PackIndex& index) { return index.files.at(0); });
  };
  test::expect_required_keys(read_file, file, {"path", "hashes", "downloads"});
  // The three-value array must fail with "invalid length 3, expected struct PackFile with 5
  // elements".
  test::expect_array_form(read_file, file, 4, "PackFile");
  EXPECT_FALSE(read_file(test::object_of(file, {}, "env", "null"))->env);
  EXPECT_FALSE(read_file(test::object_of(file, {}, "fileSize", "null"))->file_size);
  test::expect_wrong_types(
      read_file, file,
      {{"hashes", R"({"sha1":"s"})", "missing field `sha512`"},
       {"env", R"({"client":"required"})", "missing field `server`"},
       {"env", R"(["required"])", "invalid length 1, expected struct PackEnv with 2 elements"},
       {"hashes", R"(["s"])", "invalid length 1, expected struct PackHashes with 2 elements"}});
  // Only name and versionId are required for an index; files and dependencies default to empty.
  auto bare = read_pack_index_json(R"({"name":"n","versionId":"v"})");
  ASSERT_TRUE(bare) << failure(bare);
  EXPECT_TRUE(bare->files.empty() && bare->dependencies.empty());
  EXPECT_EQ(failure(read_pack_index_json(R"({"versionId":"v"})")), "missing field `name`");
  // A one-value array is shorter than the two required leading values, so it fails and names
  // PackIndex's four elements.
  EXPECT_EQ(failure(read_pack_index_json(R"(["n"])")),
            "invalid length 1, expected struct PackIndex with 4 elements");
}

// Reads stored Modrinth API replies into the reply records; the expected counts and strings come
// from those files.
TEST(ModrinthReplies, ReadTheRealReplies) {
  auto search = json::read_bytes<SearchPage>(test::fixture("modrinth/search.json"));
  ASSERT_TRUE(search) << failure(search);
  EXPECT_EQ(search->hits.size(), 3u);
  EXPECT_EQ(search->total_hits, 13560u);

  auto projects = json::read_bytes<std::vector<ProjectMeta>>(test::fixture("modrinth/projects_multi.json"));
  ASSERT_TRUE(projects) << failure(projects);
  ASSERT_EQ(projects->size(), 6u);
  EXPECT_EQ((*projects)[1].slug, "sodium");
  EXPECT_EQ((*projects)[1].icon_url, "https://cdn.modrinth.com/data/AANobbMI/icon.png");
  // The single-project document is an object, so reading it as a list of ProjectMeta fails with
  // the sequence error instead of yielding one element.
  EXPECT_EQ(json::read_bytes<std::vector<ProjectMeta>>(test::fixture("modrinth/project_sodium.json"))
                .error()
                .message,
            "invalid type: map, expected a sequence");

  auto versions =
      json::read_bytes<std::vector<ProjectVersion>>(test::fixture("modrinth/project_versions_lithium.json"));
  ASSERT_TRUE(versions) << failure(versions);
  EXPECT_EQ(versions->size(), 43u);
  auto one = json::read_bytes<ProjectVersion>(test::fixture("modrinth/version_lithium_nMhjKWVE.json"));
  ASSERT_TRUE(one) << failure(one);
  EXPECT_EQ(one->id, "nMhjKWVE");
  EXPECT_EQ(one->version_type, "release");
  ASSERT_EQ(one->files.size(), 1u);
  EXPECT_TRUE(one->files[0].primary);
  EXPECT_EQ(one->date_published, "2023-12-20T22:19:35.442632Z");

  // VersionsByHash maps a file hash to a version record. at() throws if the hash key is absent,
  // and gtest reports that as a test failure.
  auto by_hash = json::read_bytes<VersionsByHash>(test::fixture("modrinth/derived/version_files.json"));
  ASSERT_TRUE(by_hash) << failure(by_hash);
  // Links the by-hash entry to the single version read above through its project_id.
  EXPECT_EQ(by_hash->at("4a0744beb2246d93cb475d21a5a53faa556956e0").project_id, one->project_id);
  auto updates =
      json::read_bytes<VersionsByHash>(test::fixture("modrinth/derived/version_files_update.json"));
  ASSERT_TRUE(updates) << failure(updates);
  EXPECT_EQ(updates->at("0aebf3d10dcab3515d7e42d3f61e082e38d32260").id, "nMhjKWVE");
}

TEST(ModrinthReplies, SearchHitsAndPages) {
  // The required keys are project_id, slug and title; the rest default.
  const std::vector<test::Member> hit = {{"project_id", "\"p\""},    {"slug", "\"s\""},
                                         {"title", "\"T\""},         {"description", "\"d\""},
                                         {"categories", R"(["c"])"}, {"icon_url", "\"https://i\""},
                                         {"downloads", "5"},         {"author", "\"a\""}};
  // Wraps one hit in a page that has the three required page keys, and returns hits[0].
  auto read_hit = [](std::string_view doc) {
    return test::part_of(
        json::read_bytes<SearchPage>(R"({"hits":[)" + std::string(doc) + R"(],"total_hits":1,"offset":0})"),
        [](const SearchPage& page) { return page.hits.at(0); });
  };
  test::expect_required_keys(read_hit, hit, {"project_id", "slug", "title"});
  // The five-value array must fail and name SearchHit's eight elements.
  test::expect_array_form(read_hit, hit, 6, "SearchHit");
  auto bare = read_hit(R"({"project_id":"p","slug":"s","title":"T"})");
  ASSERT_TRUE(bare) << failure(bare);
  EXPECT_EQ(bare->description, "");
  EXPECT_TRUE(bare->categories.empty());
  EXPECT_FALSE(bare->icon_url);
  EXPECT_EQ(bare->downloads, 0u);
  EXPECT_EQ(bare->author, "");
  EXPECT_FALSE(read_hit(test::object_of(hit, {}, "icon_url", "null"))->icon_url);
  // description may be left out but not set to null; among these members, only icon_url takes
  // null.
  EXPECT_EQ(failure(read_hit(test::object_of(hit, {}, "description", "null"))),
            "invalid type: null, expected a string");

  const std::vector<test::Member> page = {{"hits", "[]"}, {"total_hits", "0"}, {"offset", "0"}};
  test::expect_required_keys(json::read_bytes<SearchPage>, page, {"hits", "total_hits", "offset"});
  test::expect_array_form(json::read_bytes<SearchPage>, page, 3, "SearchPage");
  test::expect_wrong_types(json::read_bytes<SearchPage>, page,
                           {{"offset", "4294967296", "invalid value: integer `4294967296`, expected u32"}});
  // An unknown key such as limit is ignored.
  EXPECT_TRUE(json::read_bytes<SearchPage>(R"({"hits":[],"total_hits":0,"offset":0,"limit":10})"));
}

TEST(ModrinthReplies, ProjectsAndVersions) {
  const std::vector<test::Member> meta = {{"id", "\"i\""},
                                          {"slug", "\"s\""},
                                          {"title", "\"T\""},
                                          {"description", "\"d\""},
                                          {"icon_url", "\"https://i\""}};
  // ProjectMeta is read directly as the top-level document.
  auto read_meta = [](std::string_view doc) { return json::read_bytes<ProjectMeta>(doc); };
  test::expect_required_keys(read_meta, meta, {"id", "slug", "title"});
  // All five values are required in array form, so four must fail, even though description and
  // icon_url are optional as object keys.
  test::expect_array_form(read_meta, meta, 5, "ProjectMeta");

  // dependencies mixes an object entry with an array entry, and files holds one file that has no
  // primary key.
  const std::vector<test::Member> version = {
      {"id", "\"v\""},
      {"project_id", "\"p\""},
      {"name", "\"n\""},
      {"version_number", "\"1\""},
      {"version_type", "\"beta\""},
      {"game_versions", R"(["1.21.1"])"},
      {"loaders", R"(["fabric"])"},
      {"dependencies", R"([{"project_id":"q","dependency_type":"required"},[null,"vv","incompatible"]])"},
      {"files", R"([{"url":"u","filename":"f.jar","hashes":{"sha1":"a","sha512":"b"},"size":3}])"},
      {"date_published", "\"2024-06-01T10:00:00Z\""}};
  test::expect_required_keys(json::read_bytes<ProjectVersion>, version,
                             {"id", "project_id", "name", "version_number", "version_type"});
  // Only the first five values are required by position: four values fail and name
  // ProjectVersion's ten elements.
  test::expect_array_form(json::read_bytes<ProjectVersion>, version, 5, "ProjectVersion");
  auto read = json::read_bytes<ProjectVersion>(test::object_of(version));
  ASSERT_TRUE(read) << failure(read);
  // The array-form dependency reads its leading null as no project_id and its second value as
  // version_id.
  EXPECT_EQ(read->dependencies[1].version_id, "vv");
  EXPECT_FALSE(read->dependencies[1].project_id);
  // primary is absent from the file object, so it defaults to false.
  EXPECT_FALSE(read->files[0].primary);
  test::expect_wrong_types(
      json::read_bytes<ProjectVersion>, version,
      {{"dependencies", R"([{"project_id":"q"}])", "missing field `dependency_type`"},
       {"dependencies", R"([["q"]])", "invalid length 1, expected struct VersionDependency with 3 elements"},
       {"files", R"([{"url":"u","filename":"f","hashes":{"sha1":"a"},"size":1}])", "missing field `sha512`"},
       {"files", R"([["u","f",["a","b"]]])", "invalid length 3, expected struct VersionFile with 5 elements"},
       {"files", R"([{"url":"u","filename":"f","hashes":["a"],"size":1}])",
        "invalid length 1, expected struct FileHashes with 2 elements"}});
  // The five required values alone read, leaving files and dependencies empty and date_published
  // an empty string.
  auto no_lists = json::read_bytes<ProjectVersion>(test::array_of(version, 5));
  ASSERT_TRUE(no_lists) << failure(no_lists);
  EXPECT_TRUE(no_lists->files.empty() && no_lists->dependencies.empty());
  EXPECT_EQ(no_lists->date_published, "");

  // The key "h" appears twice; the check below shows that the later value replaces the first.
  auto map = json::read_bytes<VersionsByHash>(R"({"h":)" + test::object_of(version) + R"(,"h":)" +
                                              test::object_of(version, {}, "id", "\"later\"") + "}");
  ASSERT_TRUE(map) << failure(map);
  EXPECT_EQ(map->at("h").id, "later");
}

}  // namespace
}  // namespace tess::mods
