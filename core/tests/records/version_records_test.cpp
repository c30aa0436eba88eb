/*
 * Exercises the JSON record readers for version manifests, version files, arguments and rules,
 * asset indexes, loader profiles and Java runtime indexes and manifests, first against stored
 * vendor fixtures and then against small hand-built documents. Each record can be read either as
 * an object keyed by member name or as a positional array, so most cases check both forms, which
 * members are required or optional, and the exact error text the reader returns. The version_doc
 * helper builds a minimal valid version file that later cases edit by string search and replace,
 * so its literal values and member order are what those edits depend on. `failure` from
 * record_cases turns a read result into its message, giving "(read succeeded)" when the read
 * worked.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "install/asset_records.hpp"
#include "install/fabric_records.hpp"
#include "install/version_records.hpp"
#include "java/records.hpp"
#include "record_cases.hpp"

namespace tess::install {
namespace {

using test::failure;

TEST(VersionManifest, ReadsTheVendorManifest) {
  // The full manifest and its excerpt are held to the same latest release and first entry, so the
  // excerpt must begin with the same entry as the full file.
  for (std::string_view name :
       {"mojang/version_manifest_v2.json", "mojang/version_manifest_v2.excerpt.json"}) {
    auto manifest = read_version_manifest_json(test::fixture(name));
    ASSERT_TRUE(manifest) << name << ": " << failure(manifest);
    EXPECT_EQ(manifest->latest.release, "1.21.1");
    ASSERT_FALSE(manifest->versions.empty());
    EXPECT_EQ(manifest->versions[0].id, "1.21.1");
    EXPECT_EQ(manifest->versions[0].sha1, "94f420093e771cd1e72614184736b044c747a8df");
  }
  // The entry count is pinned only for the full fixture.
  EXPECT_EQ(read_version_manifest_json(test::fixture("mojang/version_manifest_v2.json"))->versions.size(),
            764u);
  // An empty versions array reads without error; a missing `latest` object is an error, as the
  // next check shows.
  EXPECT_TRUE(read_version_manifest_json(R"({"latest":{"release":"a","snapshot":"b"},"versions":[]})"));
  EXPECT_EQ(failure(read_version_manifest_json(R"({"versions":[]})")), "missing field `latest`");
}

TEST(VersionManifest, Entries) {
  // The five entry members in the order the array form lists them; both record_cases helpers take
  // this list, one checking the named keys as required and the other the five-element array form
  // reported as VersionEntry.
  const std::vector<test::Member> entry = {{"id", "\"1.21.1\""},
                                           {"type", "\"release\""},
                                           {"url", "\"u\""},
                                           {"sha1", "\"s\""},
                                           {"releaseTime", "\"t\""}};
  auto read_entry = [](std::string_view doc) { return json::read_bytes<VersionEntry>(doc); };
  test::expect_required_keys(read_entry, entry, {"id", "type", "url", "sha1", "releaseTime"});
  test::expect_array_form(read_entry, entry, 5, "VersionEntry");
  // Six elements for a five-member entry is reported as trailing characters, not as a length
  // error.
  EXPECT_EQ(failure(read_entry(R"(["a","b","c","d","e","f"])")), "trailing characters");
  // A repeated key is rejected even when both values are the same.
  EXPECT_EQ(failure(read_entry(R"({"id":"a","id":"a","type":"b","url":"c","sha1":"d","releaseTime":"e"})")),
            "duplicate field `id`");
  EXPECT_EQ(failure(read_entry(R"({"type":"b"})")), "missing field `id`");
}

TEST(VersionJson, ReadsTheVendorVersionFile) {
  auto version = read_version_json(test::fixture("mojang/1.21.1.json"));
  ASSERT_TRUE(version) << failure(version);
  EXPECT_EQ(version->id, "1.21.1");
  EXPECT_EQ(version->main_class, "net.minecraft.client.main.Main");
  EXPECT_EQ(version->asset_index.id, "17");
  EXPECT_EQ(version->asset_index.sha1, "483db51cbd4335190b40f225213b7b03a1075a80");
  EXPECT_EQ(version->java_version.component, "java-runtime-delta");
  EXPECT_EQ(version->libraries.size(), 97u);
  ASSERT_TRUE(version->logging && version->logging->client);
  EXPECT_EQ(version->logging->client->file.id, "client-1.12.xml");

  // The first library carries one allow rule limited to osx with no arch constraint, plus an
  // artifact download of known size.
  const Library& bridge = version->libraries[0];
  ASSERT_EQ(bridge.rules.size(), 1u);
  EXPECT_EQ(bridge.rules[0].action, RuleAction::Allow);
  EXPECT_EQ(bridge.rules[0].os->name, "osx");
  EXPECT_FALSE(bridge.rules[0].os->arch);
  EXPECT_EQ(bridge.downloads->artifact->size, 1330045u);

  const auto& jvm = version->arguments.jvm;
  ASSERT_GE(jvm.size(), 2u);
  // The first jvm argument is a conditional whose value is a list of strings, while the second is
  // a conditional with a single string, so a conditional's value holds either form.
  const auto& first = std::get<ConditionalArgument>(jvm[0].value);
  EXPECT_EQ(std::get<std::vector<std::string>>(first.value.value),
            std::vector<std::string>{"-XstartOnFirstThread"});
  EXPECT_TRUE(std::holds_alternative<std::string>(std::get<ConditionalArgument>(jvm[1].value).value.value));
  const auto& game = version->arguments.game;
  // The second-last game argument is the quick-play multiplayer conditional, whose rule maps
  // feature names to booleans; the first game argument is a plain unconditional string.
  const auto quick_play = std::get<ConditionalArgument>(game[game.size() - 2].value);
  EXPECT_EQ(quick_play.rules[0].features->at("is_quick_play_multiplayer"), true);
  EXPECT_TRUE(std::holds_alternative<std::string>(game.front().value));
}

// A version file with every required member, `logging` and the libraries left to each case.
std::string version_doc(std::string_view libraries, std::string_view extra = {}) {
  // `libraries` is spliced in raw and `extra` is appended after it before the closing brace, so
  // `extra` must begin with a comma. Later cases search this text with find, which returns the
  // first match: "21" first occurs as majorVersion and "\"size\":1" first occurs inside
  // assetIndex, so reordering the members would change what those cases edit.
  return R"({"id":"v","type":"release","mainClass":"M","arguments":{"game":[],"jvm":[]},)"
         R"("assetIndex":{"id":"17","sha1":"s","size":1,"totalSize":2,"url":"u"},"assets":"17",)"
         R"("downloads":{"client":{"sha1":"s","size":3,"url":"u"},"server":{"x":1}},)"
         R"("javaVersion":{"component":"c","majorVersion":21},"libraries":)" +
         std::string(libraries) + std::string(extra) + "}";
}

TEST(VersionJson, OptionalPartsAndLibraries) {
  // Logging absent, null, or an empty object all leave the record without a client logging entry.
  for (std::string_view logging : {"", R"(,"logging":null)", R"(,"logging":{})"}) {
    auto version = read_version_json(version_doc("[]", logging));
    ASSERT_TRUE(version) << logging << ": " << failure(version);
    EXPECT_FALSE(version.value().logging && version->logging->client);
  }
  // Three library shapes: name only, name with an empty downloads object, and the array form with
  // null downloads.
  auto libraries =
      read_version_json(version_doc(R"([{"name":"a:b:1"},{"name":"c:d:1","downloads":{}},["e:f:1",null]])"));
  ASSERT_TRUE(libraries) << failure(libraries);
  EXPECT_FALSE(libraries->libraries[0].downloads);
  EXPECT_TRUE(libraries->libraries[0].rules.empty());
  // An empty downloads object is present but holds no artifact.
  EXPECT_FALSE(libraries->libraries[1].downloads->artifact);
  EXPECT_EQ(libraries->libraries[2].name, "e:f:1");

  // The array forms may stop before their optional trailing fields: one element makes a library, an
  // empty array a library's downloads or a logging section.
  auto library_arrays = read_version_json(
      version_doc(R"([["a"],["b",null],["c",[]],["d",[["p","s",1,"u"]],[["allow"]]]])", R"(,"logging":[])"));
  ASSERT_TRUE(library_arrays) << failure(library_arrays);
  const auto& arrays = library_arrays->libraries;
  ASSERT_EQ(arrays.size(), 4u);
  EXPECT_FALSE(arrays[0].downloads);
  EXPECT_TRUE(arrays[0].rules.empty());
  EXPECT_FALSE(arrays[1].downloads);
  ASSERT_TRUE(arrays[2].downloads);
  EXPECT_FALSE(arrays[2].downloads->artifact);
  EXPECT_EQ(arrays[3].downloads->artifact->path, "p");
  ASSERT_EQ(arrays[3].rules.size(), 1u);
  // A rule array holding only its action leaves the OS condition empty.
  EXPECT_FALSE(arrays[3].rules[0].os);
  ASSERT_TRUE(library_arrays->logging);
  EXPECT_FALSE(library_arrays->logging->client);
  // A library array needs at least its name; an empty one is a length error that still reports all
  // three members.
  EXPECT_EQ(failure(read_version_json(version_doc(R"([[]])"))),
            "invalid length 0, expected struct Library with 3 elements");
  // A fourth element after a library's three is reported as trailing characters.
  EXPECT_EQ(failure(read_version_json(version_doc(R"([["a",null,[],1]])"))), "trailing characters");
  // An explicit null for rules is rejected, although a library that omits rules reads with an
  // empty list.
  EXPECT_EQ(failure(read_version_json(version_doc(R"([{"name":"a","rules":null}])"))),
            "invalid type: null, expected a sequence");
  // Only the lowercase action names are accepted.
  EXPECT_EQ(failure(read_version_json(version_doc(R"([{"name":"a","rules":[{"action":"deny"}]}])"))),
            "unknown variant `deny`, expected `allow` or `disallow`");
  EXPECT_EQ(failure(read_version_json(version_doc(R"([{"downloads":{}}])"))), "missing field `name`");
  // A client logging entry needs `type` even when its argument and file are given.
  EXPECT_EQ(
      failure(read_version_json(version_doc("[]", R"(,"logging":{"client":{"argument":"a","file":{"id":"i",)"
                                                  R"("sha1":"s","size":1,"url":"u"}}})"))),
      "missing field `type`");
  EXPECT_EQ(failure(read_version_json(R"({"mainClass":"M"})")), "missing field `id`");

  // The optional logging section may be null or left off the end of the array form: nine elements suffice.
  const std::string nine = R"(["v","release","M",{"game":[],"jvm":[]},["17","s",1,2,"u"],"17",[["s",3,"u"]],)"
                           R"(["c",21],[])";
  // Nine members followed either by a null logging element or by nothing both read with no logging
  // section.
  for (const std::string& doc : {nine + ",null]", nine + "]"}) {
    auto array_form = read_version_json(doc);
    ASSERT_TRUE(array_form) << doc << ": " << failure(array_form);
    EXPECT_EQ(array_form->java_version.component, "c");
    EXPECT_FALSE(array_form->logging) << doc;
  }
  // Eight elements, with the libraries missing, is a length error that counts all ten members.
  EXPECT_EQ(failure(read_version_json(R"(["v","release","M",{"game":[],"jvm":[]},["17","s",1,2,"u"],"17",)"
                                      R"([["s",3,"u"]],["c",21]])")),
            "invalid length 8, expected struct VersionJson with 10 elements");
  // An eleventh element is trailing, even after a null logging entry.
  EXPECT_EQ(failure(read_version_json(nine + ",null,1]")), "trailing characters");
  EXPECT_EQ(failure(read_version_json(R"(["v","release","M"])")),
            "invalid length 3, expected struct VersionJson with 10 elements");
  // majorVersion becomes 2^32, one past the u32 range; find("21") lands on majorVersion because
  // that is the first "21" in version_doc.
  EXPECT_EQ(
      failure(read_version_json(version_doc("[]").replace(version_doc("[]").find("21"), 2, "4294967296"))),
      "invalid value: integer `4294967296`, expected u32");
  // A negative assetIndex size is rejected because the size is read as an unsigned 64-bit value;
  // the edit hits the assetIndex size, not the client download's `"size":3`.
  EXPECT_EQ(failure(read_version_json(
                version_doc("[]").replace(version_doc("[]").find("\"size\":1"), 8, "\"size\":-1"))),
            "invalid value: integer `-1`, expected u64");
}

TEST(VersionJson, MissingParts) {
  // Each of these members is required in the object form.
  for (std::string_view key : {"arguments", "javaVersion", "assets", "libraries"}) {
    std::string doc = version_doc("[]");
    // Searching for the quoted key with its colon keeps, for example, "assets" from matching
    // inside "assetIndex".
    const auto at = doc.find("\"" + std::string(key) + "\":");
    ASSERT_NE(at, std::string::npos);
    // Renaming the key leaves the record without it, whatever the value was.
    doc.replace(at + 1, key.size(), "x" + std::string(key.substr(1)));
    EXPECT_EQ(failure(read_version_json(doc)), "missing field `" + std::string(key) + "`");
  }
}

std::expected<Argument, json::JsonError> read_argument(std::string_view doc) {
  return json::read_bytes<Argument>(doc);
}

TEST(Arguments, StringsConditionalsAndRules) {
  // A bare string is an unconditional argument.
  EXPECT_EQ(std::get<std::string>(read_argument(R"("--demo")")->value), "--demo");
  // A conditional whose value is a list of two strings.
  auto both = read_argument(R"({"rules":[{"action":"allow","os":{"version":"^10\\."}}],"value":["a","b"]})");
  ASSERT_TRUE(both) << failure(both);
  EXPECT_EQ(std::get<std::vector<std::string>>(std::get<ConditionalArgument>(both->value).value.value).size(),
            2u);
  // Empty rules and an empty value list still read as a conditional.
  auto empty_value = read_argument(R"({"rules":[],"value":[]})");
  ASSERT_TRUE(empty_value) << failure(empty_value);

  // A number, null, an object without a value, an array, or a value that is neither string nor
  // list all fail with the same message, which does not say which variant came closest.
  for (std::string_view bad : {"5", "null", R"({"rules":[]})", R"([[],"a"])", R"({"rules":[],"value":5})"}) {
    EXPECT_EQ(failure(read_argument(bad)), "data did not match any variant of untagged enum Argument") << bad;
  }
  // The same message reaches the caller through a whole version file when a game argument is a
  // number.
  EXPECT_EQ(failure(read_version_json(
                version_doc("[]").replace(version_doc("[]").find("\"game\":[]"), 9, R"("game":[7])"))),
            "data did not match any variant of untagged enum Argument");

  // A rule or an OS rule given as an array that ends early leaves the remaining fields none.
  auto rule = [](std::string_view doc) { return json::read_bytes<Rule>(doc); };
  // The action followed by two nulls, by one null, or by nothing all leave both os and features
  // empty.
  for (std::string_view doc : {R"(["disallow",null,null])", R"(["disallow",null])", R"(["disallow"])"}) {
    auto short_rule = rule(doc);
    ASSERT_TRUE(short_rule) << doc << ": " << failure(short_rule);
    EXPECT_EQ(short_rule->action, RuleAction::Disallow) << doc;
    EXPECT_FALSE(short_rule->os) << doc;
    EXPECT_FALSE(short_rule->features) << doc;
  }
  // An OS rule in array form holding only its name leaves arch and version empty.
  auto short_os = rule(R"(["allow",["linux"]])");
  ASSERT_TRUE(short_os) << failure(short_os);
  ASSERT_TRUE(short_os->os);
  EXPECT_EQ(short_os->os->name, "linux");
  EXPECT_FALSE(short_os->os->arch);
  EXPECT_FALSE(short_os->os->version);
  EXPECT_FALSE(short_os->features);
  // Array-form rules are also accepted inside an argument object.
  auto in_argument = read_argument(R"({"rules":[["allow",null,{"has_custom_resolution":true}]],"value":"--w"})");
  ASSERT_TRUE(in_argument) << failure(in_argument);
  EXPECT_EQ(std::get<ConditionalArgument>(in_argument->value).rules.at(0).features->at("has_custom_resolution"), true);
  EXPECT_EQ(failure(rule(R"(["allow",null,null,1])")), "trailing characters");
  // The action may also be written as a one-key object with a null payload.
  EXPECT_EQ(rule(R"({"action":{"allow":null}})")->action, RuleAction::Allow);
  // A payload other than null is rejected.
  EXPECT_EQ(failure(rule(R"({"action":{"allow":1}})")), "invalid type: integer `1`, expected unit");
  // Action names are matched case-sensitively.
  EXPECT_EQ(failure(rule(R"({"action":"Allow"})")),
            "unknown variant `Allow`, expected `allow` or `disallow`");
  // An empty rule array is a length error that still counts all three members.
  EXPECT_EQ(failure(rule("[]")), "invalid length 0, expected struct Rule with 3 elements");
  // Feature values must be booleans.
  EXPECT_EQ(failure(rule(R"({"action":"allow","features":{"a":1}})")),
            "invalid type: integer `1`, expected a boolean");
  // Explicit nulls for os and features read successfully, unlike a null rules list on a library.
  EXPECT_EQ(failure(rule(R"({"action":"allow","os":null,"features":null})")), "(read succeeded)");
  // The Arguments array form is game followed by jvm, and both are required.
  auto arguments = json::read_bytes<Arguments>(R"([["--demo"],[]])");
  ASSERT_TRUE(arguments) << failure(arguments);
  EXPECT_EQ(arguments->game.size(), 1u);
  EXPECT_EQ(failure(json::read_bytes<Arguments>("[[]]")),
            "invalid length 1, expected struct Arguments with 2 elements");
}

TEST(AssetIndex, ReadsTheVendorIndex) {
  // The fixture index must read with its full object count.
  auto index = json::read_bytes<AssetIndex>(test::fixture("mojang/asset_index_17.json"));
  ASSERT_TRUE(index) << failure(index);
  EXPECT_EQ(index->objects.size(), 3898u);
  const std::vector<test::Member> object = {{"hash", "\"abc\""}, {"size", "1"}};
  auto read_object = [](std::string_view doc) { return json::read_bytes<AssetObject>(doc); };
  test::expect_required_keys(read_object, object, {"hash", "size"});
  test::expect_array_form(read_object, object, 2, "AssetObject");
  // The array form of the index has exactly one element, the objects.
  EXPECT_EQ(failure(json::read_bytes<AssetIndex>("[]")),
            "invalid length 0, expected struct AssetIndex with 1 element");
  EXPECT_EQ(failure(json::read_bytes<AssetIndex>("{}")), "missing field `objects`");
}

TEST(FabricProfile, ReadsTheServiceProfile) {
  auto profile =
      json::read_bytes<FabricProfile>(test::fixture("fabric/profile_fabric-loader-0.16.9-1.21.1.json"));
  ASSERT_TRUE(profile) << failure(profile);
  EXPECT_EQ(profile->id, "fabric-loader-0.16.9-1.21.1");
  EXPECT_EQ(profile->inherits_from, "1.21.1");
  EXPECT_EQ(profile->libraries.size(), 8u);
  EXPECT_TRUE(profile->arguments.game.empty());
  EXPECT_EQ(profile->arguments.jvm.size(), 1u);
  // The last library has no sha1 and no size, while the first has a sha1, so both members are
  // optional.
  const FabricLibrary& loader = profile->libraries.back();
  EXPECT_EQ(loader.name, "net.fabricmc:fabric-loader:0.16.9");
  EXPECT_FALSE(loader.sha1);
  EXPECT_FALSE(loader.size);
  EXPECT_TRUE(profile->libraries.front().sha1);

  const std::vector<test::Member> members = {{"id", "\"i\""},
                                             {"inheritsFrom", "\"1.21.1\""},
                                             {"mainClass", "\"M\""},
                                             {"arguments", R"({"game":["g"]})"},
                                             {"libraries", "[]"}};
  // Only id, inheritsFrom and mainClass are required; arguments and libraries may be left out, and
  // the array form is checked at three elements.
  test::expect_required_keys(json::read_bytes<FabricProfile>, members, {"id", "inheritsFrom", "mainClass"});
  test::expect_array_form(json::read_bytes<FabricProfile>, members, 3, "FabricProfile");
  // Optional members that are absent come back empty.
  auto bare = json::read_bytes<FabricProfile>(R"({"id":"i","inheritsFrom":"v","mainClass":"M"})");
  ASSERT_TRUE(bare) << failure(bare);
  EXPECT_TRUE(bare->arguments.game.empty() && bare->arguments.jvm.empty() && bare->libraries.empty());
  // An integer game argument in a profile fails with a string-type error, not with the
  // untagged-argument message a version file gives.
  EXPECT_EQ(failure(json::read_bytes<FabricProfile>(
                R"({"id":"i","inheritsFrom":"v","mainClass":"M","arguments":{"game":[1]}})")),
            "invalid type: integer `1`, expected a string");
  // Each profile library needs a url as well as its name.
  EXPECT_EQ(failure(json::read_bytes<FabricProfile>(
                R"({"id":"i","inheritsFrom":"v","mainClass":"M","libraries":[{"name":"n"}]})")),
            "missing field `url`");
}

}  // namespace
}  // namespace tess::install

namespace tess::java {
namespace {

using test::failure;

TEST(RuntimeIndex, ReadsTheVendorIndex) {
  auto index = json::read_bytes<RuntimeIndex>(test::fixture("mojang/java_runtime_all.json"));
  ASSERT_TRUE(index) << failure(index);
  // The index maps platform names to component names to lists of runtime entries; the fixture has
  // eight platforms.
  EXPECT_EQ(index->size(), 8u);
  const auto& legacy = index->at("linux").at("jre-legacy");
  ASSERT_EQ(legacy.size(), 1u);
  EXPECT_EQ(legacy[0].version.name, "8u202");
  EXPECT_EQ(legacy[0].manifest.sha1, "c529f68a6febc042e71835a579f44d55a3717c46");
  EXPECT_EQ(legacy[0].manifest.size, 127111u);
  // Each runtime entry needs its version as well as its manifest.
  EXPECT_EQ(failure(json::read_bytes<RuntimeIndex>(
                R"({"linux":{"c":[{"manifest":{"sha1":"s","size":1,"url":"u"}}]}})")),
            "missing field `version`");
}

TEST(RuntimeManifest, ReadsFilesFoldersAndLinks) {
  auto manifest =
      json::read_bytes<RuntimeManifest>(test::fixture("mojang/java_runtime_jre-legacy_linux_manifest.json"));
  ASSERT_TRUE(manifest) << failure(manifest);
  EXPECT_EQ(manifest->files.size(), 391u);
  // Link entries keep their target as written, here a relative path.
  EXPECT_EQ(std::get<RuntimeLink>(manifest->files.at("lib/amd64/server/libjsig.so").value).target,
            "../libjsig.so");
  EXPECT_TRUE(std::holds_alternative<RuntimeDirectory>(manifest->files.at("bin").value));
  const auto& java = std::get<RuntimeRegularFile>(manifest->files.at("bin/java").value);
  EXPECT_TRUE(java.executable);
  // rfind with position 0 is a prefix test on the raw download URL.
  EXPECT_EQ(java.downloads.raw.url.rfind("https://piston-data.mojang.com/", 0), 0u);

  auto entry = [](std::string_view doc) { return json::read_bytes<RuntimeFile>(doc); };
  // A directory entry ignores unknown members.
  EXPECT_TRUE(std::holds_alternative<RuntimeDirectory>(entry(R"({"type":"directory","x":1})")->value));
  // An lzma download given as an empty object is accepted, and a file without `executable` reads
  // as not executable.
  auto file = entry(R"({"downloads":{"raw":{"sha1":"s","size":1,"url":"u"},"lzma":{}},"type":"file"})");
  ASSERT_TRUE(file) << failure(file);
  EXPECT_FALSE(std::get<RuntimeRegularFile>(file->value).executable);
  // The array form of an entry is the tag followed by the link target.
  auto array_link = entry(R"(["link","../x"])");
  ASSERT_TRUE(array_link) << failure(array_link);
  EXPECT_EQ(std::get<RuntimeLink>(array_link->value).target, "../x");
  EXPECT_EQ(failure(entry(R"({"target":"x"})")), "missing field `type`");
  // A repeated `type` tag is rejected even when both values are the same.
  EXPECT_EQ(failure(entry(R"({"type":"link","type":"link","target":"x"})")), "duplicate field `type`");
  EXPECT_EQ(failure(entry(R"({"type":"socket"})")),
            "unknown variant `socket`, expected one of `directory`, `file`, `link`");
  // Only objects and arrays can carry the tag; a boolean is a type error.
  EXPECT_EQ(failure(entry("true")),
            "invalid type: boolean `true`, expected internally tagged enum RuntimeFile");
  // A regular file needs its downloads and a link needs its target.
  EXPECT_EQ(failure(entry(R"({"type":"file"})")), "missing field `downloads`");
  EXPECT_EQ(failure(entry(R"({"type":"link"})")), "missing field `target`");
}

}  // namespace
}  // namespace tess::java
