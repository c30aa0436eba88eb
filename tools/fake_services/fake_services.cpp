#include "fake_services.hpp"

#include <fmt/format.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <stdexcept>

#include "fs/read_file.hpp"
#include "fs/write_atomic.hpp"
#include "json/json.hpp"
#include "picture.hpp"
#include "support/stand_in_game.hpp"

namespace tess::fake {

namespace {

using test::RecordedRequest;
using test::Reply;

// What the stand-in game does when a launcher starts it: it keeps its arguments where a test can read them,
// writes a line on each stream and runs until it is stopped.
constexpr std::string_view kGameScript =
    "args stand-in.args\n"
    "out [jeu] Bonjour depuis le jeu de remplacement.\n"
    "err [jeu] Une ligne sur la sortie d'erreur.\n"
    "hang\n";

// Every mode of the catalog open, with players.
constexpr std::string_view kPlayers = R"({"success":true,"onlinePlayers":412,"modes":[
  {"key":"survie","players":87,"status":"ONLINE"},{"key":"skyblock","players":120,"status":"ONLINE"},
  {"key":"factions","players":64,"status":"ONLINE"},{"key":"creatif","players":35,"status":"ONLINE"},
  {"key":"bedwars","players":96,"status":"ONLINE"},{"key":"parkour","players":10,"status":"ONLINE"}]})";

// The release file's name and its address below the service root.
constexpr std::string_view kReleasePath = "/v1/releases/tess-launcher-linux-x86_64";

// Reads a whole file and turns a read failure into an exception that carries the error's display
// text, so construction stops instead of serving a missing fixture.
std::string read_or_throw(const std::filesystem::path& path) {
  auto bytes = fs::read_file(path);
  if (!bytes) throw std::runtime_error(core_error_display(bytes.error()));
  return std::move(*bytes);
}

// Parses text as generic JSON; `what` names the source in the exception message.
json::Value parse_or_throw(std::string_view text, std::string_view what) {
  auto value = json::read_bytes<json::Value>(text);
  if (!value) throw std::runtime_error(fmt::format("{} does not parse: {}", what, value.error().to_string()));
  return std::move(*value);
}

// Returns the string a JSON value holds, or an empty string when the pointer is null or the value
// is not a string, so a missing field yields empty text.
std::string text_of(const json::Value* value) {
  return value != nullptr && value->if_string() != nullptr ? *value->if_string() : std::string();
}

// The vendor's small fixture, whose Java runtime starts the stand-in game (compiled into the state folder)
// following the script beside it.
test::VendorFixture stand_in_vendor(const std::filesystem::path& state) {
  const auto classes = state / "stand-in-classes";
  test::compile_stand_in_game(classes);
  const auto script = state / "stand-in.script";
  std::ofstream(script, std::ios::binary) << kGameScript;
  test::VendorFixture fixture = test::VendorFixture::small();
  for (auto& entry : fixture.runtime) {
    if (entry.path == "bin/java") entry.content = test::stand_in_java_script(classes, script);
  }
  return fixture;
}

test::MicrosoftWorld quick_world() {
  test::MicrosoftWorld world;
  world.interval = 1;  // the sign-in completes at the first poll, a second after the code is shown
  return world;
}

// Wraps a JSON value as a compact JSON reply.
Reply json_reply(const json::Value& value) { return Reply::json(json::write_compact(value)); }

// A time `ago` before now as the web API writes it ("2026-03-02T09:00:00.000Z").
std::string api_time(std::chrono::system_clock::duration ago) {
  // to_time_t keeps whole seconds, so the milliseconds are always written as .000; gmtime_r gives
  // UTC to match the trailing Z.
  const std::time_t at = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() - ago);
  std::tm utc{};
  gmtime_r(&at, &utc);
  // 32 bytes hold the 24-character result with room to spare.
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000Z", &utc);
  return text;
}

// The network's posts as a player meets them in the launcher: a fresh one, still marked new, and older ones.
// Their pictures are on a host the page's policy refuses, so the tiles show the mode's art instead.
std::string recent_news() {
  using std::chrono::hours;
  // Argument 0 fills both updatedAt and the first post's publishedAt, so the fresh post is two
  // hours old and the others are three and twenty days old; doubled braces are literal braces in
  // fmt. Only the first post carries a thumbnail and an editedAt key.
  return fmt::format(
      R"({{"success":true,"updatedAt":"{0}","count":3,"news":[)"
      R"({{"id":"n-201","category":"news","kind":"EVENT","title":"Tournoi de printemps","excerpt":"Inscriptions ouvertes.",)"
      R"("content":"## Le tournoi\n- Samedi à 20 h\n- Par équipes de **deux**","thumbnail":{{"url":"https://cdn.tessaly.invalid/tournoi.png","width":1280,"height":720}},)"
      R"("images":[],"publishedAt":"{0}","editedAt":null,"url":"https://discord.com/channels/1/2/3"}},)"
      R"({{"id":"n-202","category":"changelog","kind":"UPDATE","title":"Correctifs","excerpt":"Quelques corrections.",)"
      R"("content":"Les coffres ne se vident plus.","thumbnail":null,"images":[],"publishedAt":"{1}","url":null}},)"
      R"({{"id":"n-203","category":"news","kind":"ANNOUNCEMENT","title":"Saison 4","excerpt":"La saison 4 est là.",)"
      R"("content":"Bonne saison à tous.","thumbnail":null,"images":[],"publishedAt":"{2}","url":null}}]}})",
      api_time(hours(2)), api_time(hours(3 * 24)), api_time(hours(20 * 24)));
}

// Writes each element as two lowercase hex digits: for example, bytes 0x0a and 0xff give "0aff".
std::string hex(const auto& bytes) {
  std::string out;
  for (const auto b : bytes) out += fmt::format("{:02x}", b);
  return out;
}

}  // namespace

FakeServices::FakeServices(const FakeServicesOptions& options)
    : state_(options.state),
      release_(options.release.empty() ? std::string() : read_or_throw(options.release)),
      network_(stand_in_vendor(options.state)),
      microsoft_(quick_world()),
      web_(microsoft_.server()),
      endpoints_file_(options.state / "endpoints") {
  // Content routes are in place before the endpoints file exists, so any reader of that file meets
  // routes that are already served.
  serve_catalog();
  serve_mods();
  web_.serve_players(Reply::json(std::string(kPlayers)));
  web_.serve_news(Reply::json(recent_news()));
  // A failed write stops construction with the error's display text.
  if (auto written = fs::write_atomic(endpoints_file_, endpoints_text()); !written) {
    throw std::runtime_error(core_error_display(written.error()));
  }
  // Control routes come last: their handlers reach into every fake, and control_ is the last
  // member built.
  serve_control();
}

// The network's real catalog, signed with this run's key, with every mode on the fake's game version and
// client mod, and art the fake draws in the mode's tint.
void FakeServices::serve_catalog() {
  test::FakeHttpServer& server = network_.server();
  // The manifest comes from the source tree rather than the fixtures folder, so its modes follow
  // the real catalog.
  json::Value manifest = parse_or_throw(read_or_throw(std::filesystem::path(TESS_SOURCE_DIR) / "manifest/modes.json"),
                                        "manifest/modes.json");
  const modes::GameMode fixture_mode = network_.mode();
  // Stamps the catalog as published now, in whole seconds since the epoch.
  manifest["published"] = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  // Every mode is given the fixture mode's game version and client mod, whatever the manifest
  // says, so one vendor fixture and one client mod serve all modes.
  for (json::Value& mode : *manifest["modes"].if_array()) {
    const std::string id = text_of(mode.find("id"));
    mode["minecraft"] = fixture_mode.minecraft;
    mode["clientMod"] = json::Value::object({{"url", fixture_mode.client_mod->url},
                                             {"sha1", fixture_mode.client_mod->sha1},
                                             {"size", static_cast<std::uint64_t>(fixture_mode.client_mod->size)}});
    json::Value& art = mode["art"];
    // The tint's two colors give the light and dark ends of the drawn pictures; when the tint is
    // missing or does not have exactly two entries, fixed colors are used instead.
    const json::Value::Array* tint = art.find("tint") ? art.find("tint")->if_array() : nullptr;
    const std::string light = tint && tint->size() == 2 ? text_of(&(*tint)[0]) : "#404040";
    const std::string dark = tint && tint->size() == 2 ? text_of(&(*tint)[1]) : "#101010";
    // Without a logo the page titles the panel with the icon and the mode's name.
    art.if_object()->erase("logo");
    art.if_object()->erase("logoHeight");
    // Icons become relative paths under art/ and are served below /v1/ on the network server; an
    // icon is one flat color, and a backdrop runs from light to dark.
    const std::string icon = fmt::format("art/{}-icon.png", id);
    art["icon"] = icon;
    server.serve("/v1/" + icon, Reply::ok(gradient_png(96, 96, light, light)));
    // Only image backdrops get a drawn picture; other kinds keep the values from the manifest.
    if (text_of(art["backdrop"].find("kind")) == "image") {
      const std::string backdrop = fmt::format("art/{}-backdrop.png", id);
      art["backdrop"]["src"] = backdrop;
      server.serve("/v1/" + backdrop, Reply::ok(gradient_png(480, 270, light, dark)));
    }
  }
  // The signature covers exactly this compact text, and the catalog is served as those same bytes.
  const std::string text = json::write_compact(manifest);
  test::serve_catalog(server, text, catalog_signer_.sign(text));
}

// Modrinth as the mods panel meets it: the real search and project summaries without their pictures on
// Modrinth's CDN, and builds of Iris, Mod Menu and Cloth Config for the fake's game version, served by the fake.
void FakeServices::serve_mods() {
  test::FakeModrinth& modrinth = network_.modrinth();
  const std::filesystem::path fixtures = std::filesystem::path(TESS_FIXTURES_DIR) / "modrinth";
  json::Value search = parse_or_throw(read_or_throw(fixtures / "search.json"), "search.json");
  // Each search hit's icon_url is set to null, so no hit points at a picture outside the fakes.
  for (json::Value& hit : *search["hits"].if_array()) hit["icon_url"] = nullptr;
  modrinth.api().serve("/v2/search", Reply::json(json::write_compact(search)));
  const json::Value projects = parse_or_throw(read_or_throw(fixtures / "projects_multi.json"), "projects_multi.json");
  // Each fixture project is registered by id, slug, title and description, with no icon.
  for (const json::Value& project : *projects.if_array()) {
    modrinth.add_project(text_of(project.find("id")), text_of(project.find("slug")), text_of(project.find("title")),
                         text_of(project.find("description")), std::nullopt);
  }
  // Three fabric versions for game version 1.21.1, each with a synthetic file under its own file
  // name.
  modrinth.add_version({"YL57xq9U", "IrIs1211", "1.8.1+1.21.1", "release", "2024-08-20T00:00:00Z", {"1.21.1"},
                        {"fabric"}, "iris-fabric-1.8.1+mc1.21.1.jar", test::synthetic_bytes(911, 6'000)});
  modrinth.add_version({"mOgUt4GM", "MoDm1211", "11.0.2", "release", "2024-09-01T00:00:00Z", {"1.21.1"}, {"fabric"},
                        "modmenu-11.0.2.jar", test::synthetic_bytes(912, 5'000)});
  modrinth.add_version({"9s6osm5g", "ClOt1211", "15.0.140+fabric", "release", "2024-09-02T00:00:00Z", {"1.21.1"},
                        {"fabric"}, "cloth-config-15.0.140-fabric.jar", test::synthetic_bytes(913, 5'000)});
}

// Serves the release bytes at a fixed path and describes them in latest.json as the given version.
// When genuine is false, the signature is made over the bytes with a suffix appended, so it does
// not match the bytes that are served.
void FakeServices::publish_release(const std::string& version, bool genuine) {
  const std::string comment = test::release_comment("tess-launcher-linux-x86_64", version);
  const std::string signature =
      release_signer_.signature_setting(genuine ? release_ : release_ + "tampered", comment);
  network_.server().serve(std::string(kReleasePath), Reply::ok(release_));
  // The platform entry's url is the absolute address of the release path on the same server; the
  // notes and publication date are fixed.
  network_.server().serve(
      "/v1/latest.json",
      json_reply(json::Value::object(
          {{"version", version},
           {"notes", "Corrections et améliorations."},
           {"pub_date", "2026-12-01T00:00:00Z"},
           {"platforms", json::Value::object({{"linux-x86_64", json::Value::object({{"url", network_.server().url(kReleasePath)},
                                                                                     {"signature", signature}})}})}})));
}

std::string FakeServices::endpoints_text() {
  const std::string network = network_.server().base_url();
  const std::string microsoft = microsoft_.server().base_url();
  const endpoints::Endpoints fakes = network_.endpoints();
  std::string text;
  const auto line = [&text](std::string_view key, std::string_view value) { text += fmt::format("{}={}\n", key, value); };
  // The keys of the Microsoft chain, the web API and Discord all point at the one Microsoft fake
  // server, whose server web_ also uses.
  for (const char* key : {"microsoft_login", "xbox_user", "xsts", "minecraft_services", "session_server", "web_api",
                          "discord"}) {
    line(key, microsoft);
  }
  line("discord_invite", test::FakeWebApi::kInvite);
  // Vendor meta, vendor resources and the launcher service share the network server; the launcher
  // service value ends with a slash.
  line("vendor_meta", network);
  line("vendor_resources", network);
  line("fabric_meta", fakes.fabric_meta_base);
  line("modrinth", network_.modrinth().api().base_url());
  line("launcher_service", network + "/");
  // The catalog key is written as the hex of its bytes, and the updater key in the release
  // signer's own setting form; both come from this run's signers.
  line("catalog_key", hex(catalog_signer_.key().bytes));
  line("updater_key", release_signer_.public_key_setting());
  return text;
}

void FakeServices::serve_control() {
  // Lists requests from four servers, one service after another, each in the order its server
  // recorded them.
  control_.serve_with("/requests", [this](const RecordedRequest&) {
    json::Value::Array all;
    const auto add = [&all](std::string_view service, const test::FakeHttpServer& server) {
      for (const RecordedRequest& r : server.all_requests()) {
        all.push_back(json::Value::object({{"service", service}, {"method", r.method}, {"target", r.target}}));
      }
    };
    add("network", network_.server());
    add("modrinth", network_.modrinth().api());
    add("modrinth-files", network_.modrinth().files());
    add("microsoft", microsoft_.server());
    return json_reply(json::Value(std::move(all)));
  });
  // Paths use forward slashes and are relative to the data folder.
  control_.serve_with("/install-files", [this](const RecordedRequest&) {
    json::Value::Array files;
    for (const auto& f : network_.vendor().expected_files()) {
      files.push_back(json::Value::object({{"path", f.relative.generic_string()}, {"sha1", f.sha1}}));
    }
    return json_reply(json::Value(std::move(files)));
  });
  // Copies the game tokens handed out so far into a JSON array.
  control_.serve_with("/game-tokens", [this](const RecordedRequest&) {
    const auto tokens = microsoft_.game_tokens();
    return json_reply(json::Value(json::Value::Array(tokens.begin(), tokens.end())));
  });
  // The slowdown applies to every later reply of the network server, and no route undoes it.
  control_.serve_with("/slow", [this](const RecordedRequest&) {
    network_.server().slow_down(1024, std::chrono::seconds(1));
    return Reply::status_only(204);
  });
  control_.serve_with("/slow-mods", [this](const RecordedRequest&) {
    network_.modrinth().files().slow_down(1024, std::chrono::seconds(1));
    return Reply::status_only(204);
  });
  // Serves a 404 at the version file's path for the rest of the run.
  control_.serve_with("/refuse-version-file", [this](const RecordedRequest&) {
    network_.server().serve(network_.vendor().version_json_path(), Reply::status_only(404));
    return Reply::status_only(204);
  });
  // One byte every twenty seconds on every later Modrinth API reply.
  control_.serve_with("/drip-modrinth", [this](const RecordedRequest&) {
    network_.modrinth().api().slow_down(1, std::chrono::seconds(20));
    return Reply::status_only(204);
  });
  control_.serve_with("/release", [this](const RecordedRequest& request) {
    const auto version = request.query("version");
    const auto signature = request.query("signature");
    // Answers 400 when no release was loaded, when version is absent, or when signature is
    // anything but good or bad; comparing the optional query to text is false when the query is
    // absent.
    if (release_.empty() || !version || (signature != "good" && signature != "bad")) {
      return Reply::status_only(400, "needs --release, version= and signature=good|bad");
    }
    // A later call serves both routes again, with the new version and signature.
    publish_release(*version, signature == "good");
    return Reply::status_only(204);
  });
}

}  // namespace tess::fake
