#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "instance/record.hpp"
#include "net/hash.hpp"
#include "net/request.hpp"
#include "pipeline/rig.hpp"
#include "support/log_capture.hpp"
#include "support/patience.hpp"

namespace tess::pipeline {
namespace {

using install::InstallStage;
using install::test::ProgressLog;
using tess::test::FakeNetwork;
using tess::test::FakeVendor;
using tess::test::Reply;
using test::NetworkRig;

std::string sha1_of(const std::filesystem::path& file) {
  auto digest = net::hash_file(file);
  return digest ? *digest : std::string("<unreadable>");
}

std::vector<std::string> lock_paths(const mods::ModsLock& lock) {
  std::vector<std::string> out;
  for (const mods::LockFile& f : lock.files) out.push_back(f.path);
  return out;
}

bool has_warning(const tess::test::LogCapture& logs, std::string_view target, std::string_view message) {
  for (const log::Event& e : logs.events(log::Level::Warn, target)) {
    if (e.message == message) return true;
  }
  return false;
}

TEST(InstallPipeline, AFullInstallReportsEveryStageInOrderAndLeavesACompleteInstance) {
  NetworkRig rig;
  rig.write_player_mods();
  ProgressLog log;
  auto prepared = rig.install(log);
  ASSERT_TRUE(prepared) << core_error_display(prepared.error());

  using S = InstallStage;
  EXPECT_EQ(log.stages(),
            (std::vector<S>{S::ResolvingVersion, S::Java, S::Client, S::Libraries, S::Assets, S::Mods, S::Loader,
                            S::Mods}));
  // The loader's libraries, then the mod files: three pack files, the client mod and the player's.
  const auto& loader_libraries = rig.net.fabric().libraries();
  const auto loader = log.files_after(S::Loader);
  ASSERT_EQ(loader.size(), loader_libraries.size() + 1);
  EXPECT_EQ(loader.back().done_files, loader_libraries.size());
  const auto mod_files = log.files_after(S::Mods);
  ASSERT_EQ(mod_files.size(), 6u);
  EXPECT_EQ(mod_files.front().total_files, 5u);
  EXPECT_EQ(mod_files.back().done_bytes, mod_files.back().total_bytes);

  // The launch description: the loader's class and jars first, the vanilla asm it replaces gone.
  const std::filesystem::path libs = rig.data / "shared" / "libraries";
  EXPECT_EQ(prepared->version.id, "fabric-loader-0.16.9-1.21.1");
  EXPECT_EQ(prepared->version.main_class, "net.fabricmc.loader.impl.launch.knot.KnotClient");
  EXPECT_EQ(prepared->client_jar, rig.data / "shared" / "versions" / "1.21.1" / "1.21.1.jar");
  ASSERT_GT(prepared->classpath.size(), loader_libraries.size());
  for (std::size_t i = 0; i < loader_libraries.size(); ++i) {
    EXPECT_EQ(prepared->classpath[i], libs / loader_libraries[i].relative);
  }
  EXPECT_EQ(prepared->classpath[loader_libraries.size()], libs / "com/example/core/1.0/core-1.0.jar");
  for (const auto& jar : prepared->classpath) {
    EXPECT_NE(jar, libs / "org/ow2/asm/asm/9.6/asm-9.6.jar");
    EXPECT_TRUE(std::filesystem::is_regular_file(jar)) << jar;
  }
  EXPECT_TRUE(std::filesystem::is_regular_file(prepared->java));

  // The instance: record, lock, mods in place with their hashes, overrides, no marker, no leftovers.
  auto record = instance::load_instance_record(rig.data, rig.mode.id);
  ASSERT_TRUE(record && *record);
  EXPECT_EQ((*record)->minecraft, "1.21.1");
  auto lock = rig.lock();
  ASSERT_TRUE(lock);
  EXPECT_EQ(lock->minecraft, "1.21.1");
  EXPECT_EQ(lock->loader.version, "0.16.9");
  ASSERT_TRUE(lock->pack);
  EXPECT_EQ(lock->pack->version_id, "pk100");
  EXPECT_EQ(lock_paths(*lock), (std::vector<std::string>{"mods/lithium.jar", "mods/sodium.jar", "config/from-cdn.txt",
                                                         "mods/tessaly-client-1.0.jar", "mods/player-mod-1.0.jar"}));
  EXPECT_TRUE(lock->unresolved.empty());
  for (const mods::LockFile& f : lock->files) {
    EXPECT_EQ(sha1_of(rig.instance() / f.path), f.sha1) << f.path;
  }
  EXPECT_EQ(lock->files[0].project, "gvQqBUqZ");
  EXPECT_EQ(lock->files[2].project, std::nullopt);
  EXPECT_EQ(lock->files[3].origin, mods::FileOrigin::Studio);
  EXPECT_EQ(lock->files[4].version, "pv1");
  EXPECT_FALSE(std::filesystem::exists(rig.instance() / "mods" / "server-only.jar"));
  EXPECT_EQ(install::test::read_file(rig.instance() / "config" / "tessaly.properties"), "hud=on\n");
  EXPECT_TRUE(std::filesystem::is_regular_file(rig.data / "shared" / "versions" / "fabric-loader-0.16.9-1.21.1" /
                                               "fabric-loader-0.16.9-1.21.1.json"));
  EXPECT_TRUE(install::test::leftover_parts(rig.data).empty());
}

TEST(InstallPipeline, ASecondInstallDownloadsNothingAndLeavesTheOverridesAlone) {
  NetworkRig rig;
  rig.write_player_mods();
  ASSERT_TRUE(rig.install());
  const std::size_t files = rig.net.file_requests();
  std::ofstream(rig.instance() / "config" / "tessaly.properties") << "hud=off\n";  // the player's change
  std::ofstream(rig.instance() / "mods.pending");

  ProgressLog log;
  auto again = rig.install(log);
  ASSERT_TRUE(again) << core_error_display(again.error());
  EXPECT_EQ(rig.net.file_requests(), files);
  EXPECT_EQ(install::test::read_file(rig.instance() / "config" / "tessaly.properties"), "hud=off\n");
  EXPECT_FALSE(std::filesystem::exists(rig.instance() / "mods.pending"));
  EXPECT_TRUE(log.files_after(InstallStage::Java).empty());
  EXPECT_TRUE(log.files_after(InstallStage::Assets).empty());
  // Only planned downloads make the mods batch: none, so one empty count.
  EXPECT_EQ(log.files_after(InstallStage::Mods), (std::vector<net::FilesProgress>{{0, 0, 0, 0}}));
}

TEST(InstallPipeline, CancellingMidDownloadLeavesNoTemporaryFileAndALaterInstallCompletes) {
  NetworkRig rig;
  const auto& lithium = rig.net.first_release().files[0];
  const std::string slow = "/data/gvQqBUqZ/versions/pk100/lithium.jar";
  rig.net.server().serve(slow, Reply::ok(lithium.content).delay_head(std::chrono::seconds(30)));
  std::jthread canceller([&] {
    rig.net.server().wait_for_count(slow, 1);
    rig.launcher->cancel_install();
  });
  ProgressLog log;
  auto cancelled = rig.install(log);
  canceller.join();
  ASSERT_FALSE(cancelled);
  EXPECT_TRUE(cancelled.error().is<error::Cancelled>()) << core_error_display(cancelled.error());
  EXPECT_TRUE(install::test::leftover_parts(rig.data).empty());
  EXPECT_FALSE(rig.lock());
  EXPECT_FALSE(std::filesystem::exists(rig.instance() / "instance.json"));
  rig.net.server().release_all();

  // The cancelled token stays behind: the next run takes the fresh one and completes.
  rig.net.server().serve(slow, Reply::ok(lithium.content));
  auto resumed = rig.install();
  ASSERT_TRUE(resumed) << core_error_display(resumed.error());
  EXPECT_TRUE(rig.lock());
  EXPECT_TRUE(install::test::leftover_parts(rig.data).empty());
}

// Modrinth gone, or an answer past its cap, which could not be read: either way Modrinth is unreachable
// and the previous lock is replayed (with the cached pack when the pack's own request failed too).
TEST(InstallPipeline, ModrinthUnreachableReplaysThePreviousLockAndStillInstalls) {
  struct Case {
    const char* name;
    std::function<void(FakeNetwork&)> break_modrinth;
    bool pack_replayed;
  };
  const Case cases[] = {
      {"down", [](FakeNetwork& net) { net.take_modrinth_down(); }, true},
      {"an answer past its cap",
       [](FakeNetwork& net) {
         const std::string versions = "/v2/project/" + std::string(FakeNetwork::kPlayerProject) + "/version";
         net.modrinth().api().serve(versions, Reply::json("[" + std::string(net::kReplyLimit, ' ') + "]"));
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NetworkRig rig;
    rig.write_player_mods();
    ASSERT_TRUE(rig.install());
    const auto before = rig.lock();
    ASSERT_TRUE(before);

    c.break_modrinth(rig.net);
    tess::test::LogCapture logs;
    auto replayed = rig.install();
    ASSERT_TRUE(replayed) << core_error_display(replayed.error());
    EXPECT_EQ(has_warning(logs, "tess_core::mods", "Modrinth unreachable, replaying the cached pack"),
              c.pack_replayed);
    EXPECT_TRUE(has_warning(logs, "tess_core::mods", "Modrinth unreachable, replaying the lock"));
    auto after = rig.lock();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->pack, before->pack);
    EXPECT_EQ(after->files, before->files);  // the pin did not change: the replayed entry is not stale
    EXPECT_EQ(install::test::read_file(rig.instance() / "config" / "tessaly.properties"), "hud=on\n");
  }
}

// A newer release that the launcher refuses is no Modrinth outage: the cached pack is replayed and the
// warning says the release was refused, and why.
TEST(InstallPipeline, ARefusedPackReleaseReplaysTheCachedPackAndSaysWhy) {
  NetworkRig rig;
  ASSERT_TRUE(rig.install());
  const auto before = rig.lock();
  ASSERT_TRUE(before);
  rig.net.publish_pack({"pk666", "6.6.6", "2024-08-01T00:00:00Z", {{"../escape.jar", "EsCaPe01", "x"}}, {}});

  tess::test::LogCapture logs;
  auto replayed = rig.install();
  ASSERT_TRUE(replayed) << core_error_display(replayed.error());
  EXPECT_FALSE(has_warning(logs, "tess_core::mods", "Modrinth unreachable, replaying the cached pack"));
  std::optional<std::string> why;
  for (const log::Event& e : logs.events(log::Level::Warn, "tess_core::mods")) {
    if (e.message == "modpack release refused, replaying the cached pack" && e.field("error")) why = *e.field("error");
  }
  EXPECT_EQ(why, "mods error: unsafe path in modpack: ../escape.jar");
  EXPECT_EQ(rig.lock()->pack, before->pack);
  EXPECT_FALSE(std::filesystem::exists(rig.instance().parent_path() / "escape.jar"));
}

// A release whose file list names the player's mod list is refused like any unsafe one; so is a lock entry
// naming it, which a pack accepted before could have left: the synchronisation never deletes it.
TEST(InstallPipeline, APackOrLockNamingTheLaunchersOwnFilesNeverReplacesOrDeletesThem) {
  NetworkRig rig;
  rig.write_player_mods();
  ASSERT_TRUE(rig.install());
  const std::string player_mods = install::test::read_file(rig.instance() / "mods.json");
  auto lock = rig.lock();
  ASSERT_TRUE(lock);
  lock->files.push_back(mods::LockFile{"mods.json", std::string(40, '0'), 4, "http://127.0.0.1:9/x",
                                       mods::FileOrigin::Pack, std::nullopt, std::nullopt, false});
  ASSERT_TRUE(mods::save_mods_lock(rig.instance() / "mods.lock.json", *lock));
  rig.net.publish_pack({"pk666", "6.6.6", "2024-08-01T00:00:00Z", {{"mods.json", "", "{\"schema\":1,\"mods\":[]}"}}, {}});

  tess::test::LogCapture logs;
  auto replayed = rig.install();
  ASSERT_TRUE(replayed) << core_error_display(replayed.error());
  EXPECT_TRUE(has_warning(logs, "tess_core::mods", "modpack release refused, replaying the cached pack"));
  EXPECT_TRUE(has_warning(logs, "tess_core::mods", "mods lock names a path the synchronisation may not manage, ignoring it"));
  EXPECT_EQ(install::test::read_file(rig.instance() / "mods.json"), player_mods);
  EXPECT_EQ(rig.lock()->pack->version_id, "pk100");
}

// A link inside the instance to the instance itself ("m" to ".") would carry a pack file "m/mods.json" onto
// the player's mod list: where the path lands is what counts.
TEST(InstallPipeline, APackFileThatALinkLandsOnTheLaunchersOwnFileIsRefused) {
  NetworkRig rig;
  rig.write_player_mods();
  ASSERT_TRUE(rig.install());
  const std::string player_mods = install::test::read_file(rig.instance() / "mods.json");
  std::filesystem::create_directory_symlink(".", rig.instance() / "m");
  rig.net.publish_pack({"pk666", "6.6.6", "2024-08-01T00:00:00Z", {{"m/mods.json", "", "{\"schema\":1,\"mods\":[]}"}}, {}});

  auto installed = rig.install();
  ASSERT_FALSE(installed);
  EXPECT_EQ(core_error_display(installed.error()),
            "mods error: modpack files may not replace the launcher's own file: m/mods.json");
  EXPECT_EQ(install::test::read_file(rig.instance() / "mods.json"), player_mods);
}

TEST(InstallPipeline, ModrinthDownOnAFirstInstallFailsAndWritesNothingInTheInstance) {
  NetworkRig rig;
  rig.net.take_modrinth_down();
  auto failed = rig.install();
  ASSERT_FALSE(failed);
  EXPECT_STREQ(error_code(failed.error()), "network") << core_error_display(failed.error());
  EXPECT_FALSE(std::filesystem::exists(rig.instance() / "mods"));
  EXPECT_FALSE(rig.lock());
  EXPECT_FALSE(std::filesystem::exists(rig.instance() / "instance.json"));
}

TEST(InstallPipeline, ANewPackReleaseMovesDeletesAndDownloadsExactlyWhatThePlanSays) {
  NetworkRig rig;
  ASSERT_TRUE(rig.install());
  std::ofstream(rig.instance() / "mods" / "mine.jar") << "the player's own";
  const auto& first = rig.net.first_release();
  // lithium moves to a new name with the same content, sodium is dropped, a new mod arrives.
  rig.net.publish_pack({"pk200",
                        "2.0.0",
                        "2024-07-01T00:00:00Z",
                        {{"mods/lithium-0.13.jar", "gvQqBUqZ", first.files[0].content},
                         {"config/from-cdn.txt", "", first.files[2].content},
                         {"mods/fresh.jar", "FrEsH001", "new mod"}},
                        {{"config/tessaly.properties", "hud=v2\n"}}});
  auto updated = rig.install();
  ASSERT_TRUE(updated) << core_error_display(updated.error());

  const std::filesystem::path mods = rig.instance() / "mods";
  EXPECT_FALSE(std::filesystem::exists(mods / "lithium.jar"));
  EXPECT_FALSE(std::filesystem::exists(mods / "sodium.jar"));
  EXPECT_EQ(sha1_of(mods / "lithium-0.13.jar"), tess::test::sha1_hex(first.files[0].content));
  EXPECT_EQ(install::test::read_file(mods / "fresh.jar"), "new mod");
  EXPECT_EQ(install::test::read_file(mods / "mine.jar"), "the player's own");  // never managed, never touched
  EXPECT_EQ(rig.net.server().count("/data/gvQqBUqZ/versions/pk200/lithium-0.13.jar"), 0u);  // moved, not fetched
  EXPECT_EQ(install::test::read_file(rig.instance() / "config" / "tessaly.properties"), "hud=v2\n");
  auto lock = rig.lock();
  ASSERT_TRUE(lock && lock->pack);
  EXPECT_EQ(lock->pack->version_id, "pk200");
  EXPECT_EQ(lock_paths(*lock), (std::vector<std::string>{"mods/lithium-0.13.jar", "config/from-cdn.txt",
                                                         "mods/fresh.jar", "mods/tessaly-client-1.0.jar"}));
}

// A mod the player chose that the pack now ships is left to the pack: not resolved, not placed twice; the
// player's other mods keep the order of mods.json.
TEST(InstallPipeline, APlayerModThePackShipsIsLeftToThePack) {
  NetworkRig rig;
  rig.net.modrinth().add_version({.project = "PlAyEr02", .id = "pv2", .version_number = "2.0",
                                  .date_published = "2024-05-02T00:00:00Z", .game_versions = {"1.21.1"},
                                  .file_name = "second-mod.jar", .content = "the second mod"});
  std::filesystem::create_directories(rig.instance());
  std::ofstream(rig.instance() / "mods.json") << fmt::format(
      R"({{"schema":1,"mods":[{{"project":"PlAyEr02","slug":"second","version":"pv2","enabled":true,"explicit":true}},)"
      R"({{"project":"gvQqBUqZ","slug":"lithium","version":"old","enabled":true,"explicit":true}},)"
      R"({{"project":"{}","slug":"player-mod","version":"{}","enabled":true,"explicit":true}}]}})",
      FakeNetwork::kPlayerProject, FakeNetwork::kPlayerVersion);
  tess::test::LogCapture logs;
  auto installed = rig.install();
  ASSERT_TRUE(installed) << core_error_display(installed.error());

  auto lock = rig.lock();
  ASSERT_TRUE(lock);
  EXPECT_EQ(lock_paths(*lock), (std::vector<std::string>{"mods/lithium.jar", "mods/sodium.jar", "config/from-cdn.txt",
                                                         "mods/tessaly-client-1.0.jar", "mods/second-mod.jar",
                                                         "mods/player-mod-1.0.jar"}));
  EXPECT_EQ(lock->files[0].origin, mods::FileOrigin::Pack);
  EXPECT_TRUE(lock->unresolved.empty());
  EXPECT_EQ(rig.net.modrinth().api().count("/v2/project/gvQqBUqZ/version"), 0u);
  std::vector<std::string> shipped;
  for (const log::Event& e : logs.events(log::Level::Info, "tess_core::mods")) {
    if (e.message == "player mod is now shipped by the pack" && e.field("project")) shipped.push_back(*e.field("project"));
  }
  EXPECT_EQ(shipped, std::vector<std::string>{"gvQqBUqZ"});
}

TEST(InstallPipeline, ThePlayerDisablingAModMovesItsFileWithoutADownload) {
  NetworkRig rig;
  rig.write_player_mods(true);
  ASSERT_TRUE(rig.install());
  const std::size_t files = rig.net.file_requests();
  rig.write_player_mods(false);
  ASSERT_TRUE(rig.install());
  EXPECT_EQ(rig.net.file_requests(), files);
  EXPECT_FALSE(std::filesystem::exists(rig.instance() / "mods" / "player-mod-1.0.jar"));
  EXPECT_TRUE(std::filesystem::is_regular_file(rig.instance() / "mods" / "player-mod-1.0.jar.disabled"));
}

// A background run takes no slot, so a player's change may come while it synchronises. When the run read
// mods.json before the change, the change's mods.pending must outlive it: should the change's own resync
// then fail, the next launch still applies it.
TEST(InstallPipeline, AChangeMadeAfterARunReadTheModsStaysPendingAfterIt) {
  NetworkRig rig;
  rig.write_player_mods();
  const std::string jar = "/data/PlAyEr01/versions/pv1/player-mod-1.0.jar";
  // The run's download of the player's mod waits until the test lets it go: by then the run has read
  // mods.json.
  rig.net.modrinth().files().serve_sequence(
      jar, {Reply::ok("").delay_head(tess::test::kPatience), Reply::ok(tess::test::synthetic_bytes(907, 3'500))});
  std::future<Result<install::PreparedVersion>> run;
  struct LetGo {
    tess::test::FakeHttpServer& files;
    ~LetGo() { files.release_all(); }
  } let_go{rig.net.modrinth().files()};
  run = std::async(std::launch::async, [&] { return rig.install(); });
  ASSERT_TRUE(rig.net.modrinth().files().wait_for_count(jar, 1));

  ASSERT_TRUE(mods::set_player_mod_enabled(*rig.launcher, rig.mode.id, FakeNetwork::kPlayerProject, false));
  ASSERT_TRUE(mods::mark_mods_pending(*rig.launcher, rig.mode.id));
  rig.net.modrinth().files().release_all();
  auto ran = run.get();
  ASSERT_TRUE(ran) << core_error_display(ran.error());
  EXPECT_TRUE(std::filesystem::is_regular_file(rig.instance() / "mods" / "player-mod-1.0.jar"));  // what it read
  EXPECT_TRUE(mods::mods_pending_exists(rig.data, rig.mode.id));

  ASSERT_TRUE(rig.install());  // the next synchronisation applies the change, then the marker goes
  EXPECT_TRUE(std::filesystem::is_regular_file(rig.instance() / "mods" / "player-mod-1.0.jar.disabled"));
  EXPECT_FALSE(mods::mods_pending_exists(rig.data, rig.mode.id));
}

TEST(InstallPipeline, SavedVersionAndLoaderProfileStandInWhenTheirServicesFail) {
  NetworkRig rig;
  ASSERT_TRUE(rig.install());
  rig.net.vendor().fail_with(std::string(FakeVendor::kManifestPath), Reply::status_only(503));
  rig.net.fabric().set_down(true);
  tess::test::LogCapture logs;
  auto prepared = rig.install();
  ASSERT_TRUE(prepared) << core_error_display(prepared.error());
  EXPECT_EQ(prepared->version.id, "fabric-loader-0.16.9-1.21.1");
  EXPECT_TRUE(has_warning(logs, "tess_core::install", "version manifest unreachable, using the saved version JSON"));
  EXPECT_TRUE(has_warning(logs, "tess_core::install::fabric", "Fabric meta unreachable, using the saved profile"));
}

TEST(InstallPipeline, TheDiskCheckRefusesBeforeAnyRequestWhenSpaceIsShort) {
  struct Case {
    bool installed_before;
    std::optional<std::uint64_t> free_mb;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> refused;  // needed, free
  };
  const Case cases[] = {
      {false, 1535, std::pair{1536, 1535}},
      {false, 1536, std::nullopt},
      {true, 255, std::pair{256, 255}},
      {true, 300, std::nullopt},
      {false, std::nullopt, std::nullopt},  // the system does not say: go on
  };
  for (const Case& c : cases) {
    NetworkRig rig;
    if (c.installed_before) {
      ASSERT_TRUE(instance::mark_installed(rig.data, rig.mode.id, "1.20.4"));
    }
    const FreeSpaceProbe probe = [&](const std::filesystem::path&) -> std::optional<std::uint64_t> {
      if (!c.free_mb) return std::nullopt;
      return *c.free_mb * 1024 * 1024 + 1000;
    };
    ProgressLog log;
    auto result = install_instance(*rig.launcher, rig.mode, log.sink(), probe);
    if (c.refused) {
      ASSERT_FALSE(result);
      const auto* full = result.error().get_if<error::DiskFull>();
      ASSERT_NE(full, nullptr) << core_error_display(result.error());
      EXPECT_EQ(full->needed_mb, c.refused->first);
      EXPECT_EQ(full->free_mb, c.refused->second);
      EXPECT_STREQ(error_code(result.error()), "disk_full");
      EXPECT_TRUE(log.records().empty());
      EXPECT_EQ(rig.net.server().total_count(), 0u);
    } else {
      EXPECT_TRUE(result) << core_error_display(result.error());
    }
  }
}

// An instance record that is there but cannot be read ends the run with its error, before the disk is looked
// at, before any progress and before any request.
TEST(InstallPipeline, AnUnreadableInstanceRecordEndsTheRunFirst) {
  NetworkRig rig;
  const std::filesystem::path record = rig.instance() / "instance.json";
  std::filesystem::create_directories(record);  // a folder where the record should be
  bool asked = false;
  const FreeSpaceProbe probe = [&](const std::filesystem::path&) -> std::optional<std::uint64_t> {
    asked = true;
    return std::nullopt;
  };
  ProgressLog log;
  auto result = install_instance(*rig.launcher, rig.mode, log.sink(), probe);
  ASSERT_FALSE(result);
  const auto* io = result.error().get_if<error::Io>();
  ASSERT_NE(io, nullptr) << core_error_display(result.error());
  EXPECT_EQ(io->path, record);
  EXPECT_FALSE(asked);
  EXPECT_TRUE(log.records().empty());
  EXPECT_EQ(rig.net.server().total_count(), 0u);
}

// The synchronisation succeeds, but the loader profile it saved is not the one of the loader version it
// reports (the service named its profile otherwise): the run fails and the mode is not marked installed.
TEST(InstallPipeline, NoSavedLoaderProfileAfterTheSyncFailsTheRunUnrecorded) {
  NetworkRig rig;
  std::string renamed = rig.net.fabric().profile_json();
  const std::string id = "\"fabric-loader-0.16.9-1.21.1\"";
  ASSERT_NE(renamed.find(id), std::string::npos);
  renamed.replace(renamed.find(id), id.size(), "\"fabric-loader-0.16.9-1.21.1-other\"");
  rig.net.server().serve(rig.net.fabric().profile_path(), Reply::json(renamed));

  auto result = rig.install();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), CoreError(error::Mods{"the mods sync left no Fabric profile for 1.21.1 0.16.9"}));
  EXPECT_TRUE(rig.lock());  // the synchronisation itself went through
  EXPECT_FALSE(std::filesystem::exists(rig.instance() / "instance.json"));
}

// The record cannot be written although every file is in place: the run fails, and the next run finds the
// files and only verifies them.
TEST(InstallPipeline, AFailedInstanceRecordFailsTheRunAndTheNextRunOnlyVerifies) {
  NetworkRig rig;
  const std::filesystem::path record = rig.instance() / "instance.json";
  ProgressLog log;
  const install::ProgressSink blocking_the_record = [&, sink = log.sink()](const install::InstallProgress& p) {
    // Once the run is past its first step: a folder takes the record's place.
    if (const auto* stage = std::get_if<install::StageProgress>(&p.value); stage && stage->stage == InstallStage::Loader) {
      std::filesystem::create_directories(record);
    }
    sink(p);
  };
  auto failed = install_instance(*rig.launcher, rig.mode, blocking_the_record, test::roomy_volume);
  ASSERT_FALSE(failed);
  const auto* io = failed.error().get_if<error::Io>();
  ASSERT_NE(io, nullptr) << core_error_display(failed.error());
  EXPECT_EQ(io->path, record);
  EXPECT_TRUE(rig.lock());
  EXPECT_TRUE(install::test::leftover_parts(rig.data).empty());

  std::filesystem::remove(record);
  const std::size_t files = rig.net.file_requests();
  auto again = rig.install();
  ASSERT_TRUE(again) << core_error_display(again.error());
  EXPECT_EQ(rig.net.file_requests(), files);
  auto written = instance::load_instance_record(rig.data, rig.mode.id);
  ASSERT_TRUE(written && *written);
  EXPECT_EQ((*written)->minecraft, "1.21.1");
}

// Two modes of the same game version install at once: both fill the shared folders together (each held at
// the client jar until the other asks for it too), and both complete with every shared file whole.
TEST(InstallPipeline, TwoModesInstallingAtOnceShareTheGameFiles) {
  NetworkRig rig;
  modes::GameMode other = rig.mode;
  other.id = "creatif";
  FakeVendor& vendor = rig.net.vendor();
  const std::string client = vendor.client_jar_path();
  vendor.fail_with(client, Reply::ok("").delay_head(tess::test::kPatience));
  auto first = std::async(std::launch::async, [&] { return rig.install(); });
  auto second = std::async(std::launch::async, [&] {
    return install_instance(*rig.launcher, other, [](const install::InstallProgress&) {}, test::roomy_volume);
  });
  EXPECT_TRUE(rig.net.server().wait_for_count(client, 2));
  vendor.restore(client);
  rig.net.server().release_all();  // the held replies fail: both downloads try again and get the jar
  auto first_done = first.get();
  auto second_done = second.get();
  ASSERT_TRUE(first_done) << core_error_display(first_done.error());
  ASSERT_TRUE(second_done) << core_error_display(second_done.error());

  for (const FakeVendor::ExpectedFile& file : vendor.expected_files()) {
    EXPECT_EQ(sha1_of(rig.data / file.relative), file.sha1) << file.relative;
  }
  EXPECT_TRUE(install::test::leftover_parts(rig.data).empty());
  for (const std::string& mode : {rig.mode.id, other.id}) {
    auto record = instance::load_instance_record(rig.data, mode);
    ASSERT_TRUE(record && *record) << mode;
    EXPECT_TRUE(std::filesystem::is_regular_file(rig.data / "instances" / mode / "mods.lock.json")) << mode;
  }
}

// A first install, before the data folder exists: the volume that will hold it is asked (the system's
// probe answers only for existing paths), so a full disk refuses the install.
TEST(InstallPipeline, TheDiskCheckAsksTheVolumeOfADataFolderNotMadeYet) {
  NetworkRig rig;
  std::filesystem::remove_all(rig.data);
  std::vector<std::filesystem::path> asked;
  const FreeSpaceProbe full_disk = [&](const std::filesystem::path& path) -> std::optional<std::uint64_t> {
    asked.push_back(path);
    if (!std::filesystem::exists(path)) return std::nullopt;
    return std::uint64_t{100} * 1024 * 1024;
  };
  ProgressLog log;
  auto result = install_instance(*rig.launcher, rig.mode, log.sink(), full_disk);
  ASSERT_FALSE(result);
  const auto* full = result.error().get_if<error::DiskFull>();
  ASSERT_NE(full, nullptr) << core_error_display(result.error());
  EXPECT_EQ(full->needed_mb, kFirstInstallNeedMb);
  EXPECT_EQ(full->free_mb, 100u);
  EXPECT_EQ(asked, std::vector<std::filesystem::path>{rig.dir.path()});
  EXPECT_EQ(rig.net.server().total_count(), 0u);
}

}  // namespace
}  // namespace tess::pipeline
