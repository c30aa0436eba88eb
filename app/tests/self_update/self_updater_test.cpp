/*
 * Runs the self-updater against a local HTTP server and a test signer holding the release key.
 * `check` reads the release description, refuses a bad version, platform or signature before any
 * download, and succeeds with an empty result when the release is not newer than the running
 * build. `download_and_install` takes that offer, or one built by hand, and checks it again. It
 * then streams the build while reporting download events and compares the bytes with the signature
 * before it replaces the executable. Each test builds a fresh updater through the fixture, so only
 * the served replies and the executable file carry over between calls.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "self_update/minisign.hpp"
#include "self_update/self_updater.hpp"
#include "support/fake_catalog.hpp"
#include "support/fake_http.hpp"
#include "support/release_signer.hpp"
#include "support/temp_dir.hpp"

namespace tess::self_update {
namespace {

// A signature of `content` as the release service makes it for a Linux build of `version`.
std::string signed_as(const test::ReleaseSigner& signer, std::string_view content, std::string_view version) {
  // The signed comment names the Linux x86-64 file and the version, and the updater compares both
  // with the offer, so a test that signs for another file or version must go through
  // `signature_setting` directly.
  return signer.signature_setting(content, test::release_comment("tess-launcher-linux-x86_64", version));
}

std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Decodes with libsodium's original, padded Base64 alphabet. A buffer as long as the text is
// always large enough, because decoding only shrinks it, and the resize then keeps only the
// decoded bytes.
std::string unbase64(std::string_view text) {
  std::string bytes(text.size(), '\0');
  std::size_t length = 0;
  sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(), nullptr,
                    &length, nullptr, sodium_base64_VARIANT_ORIGINAL);
  bytes.resize(length);
  return bytes;
}

void write_all(const std::filesystem::path& path, std::string_view content) {
  std::ofstream(path, std::ios::binary) << content;
}

class SelfUpdaterTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  test::FakeHttpServer server;
  test::ReleaseSigner signer;
  // The folder name holds a non-ASCII letter and a space, so every install path goes through such
  // a directory.
  std::filesystem::path executable = dir.path() / "lanceur é" / "tess-launcher";

  void SetUp() override {
    std::filesystem::create_directories(executable.parent_path());
    write_all(executable, "old build");
  }

  // Builds a new updater on each call from the served description URL, the signer's public key,
  // the platform key, the running version and the executable path. Passing "0.1.17" as `current`
  // models a build that has already updated.
  SelfUpdater updater(std::string current = "0.1.16") const {
    return SelfUpdater({server.url("/v1/latest.json"), signer.public_key_setting(), "linux-x86_64", current,
                        executable});
  }

  // fmt turns doubled braces into literal ones. The description lists only linux-x86_64, whose
  // build URL is this server's release path, with the given signature text.
  void publish(std::string_view version, std::string_view signature) {
    server.serve("/v1/latest.json",
                 test::Reply::json(fmt::format(R"({{"version":"{}","notes":"Corrections","pub_date":"2026-12-01",)"
                                               R"("platforms":{{"linux-x86_64":{{"url":"{}","signature":"{}"}}}}}})",
                                               version, server.url("/release/tess-launcher"), signature)));
  }
};

// Parts are compared as numbers, not as text: "0.1.9" against "0.1.16" compares 9 with 16 and is
// not newer. A missing part loses ("0.2" beats "0.1.16"), an extra part wins, a leading "v" is
// accepted and a release beats its own pre-release. A text that is not a version is never newer,
// and neither is one with a malformed suffix (a line break, a space or a bare "-").
TEST(ReleaseVersions, NewerIsDecidedPartByPart) {
  struct Case {
    const char* candidate;
    const char* current;
    bool newer;
  };
  const Case cases[] = {{"0.1.17", "0.1.16", true},  {"0.1.16", "0.1.16", false}, {"0.1.9", "0.1.16", false},
                        {"0.2", "0.1.16", true},     {"v1.0.0", "0.9.9", true},   {"0.2.0", "0.2.0-beta", true},
                        {"0.2.0-beta", "0.2.0", false}, {"0.1.16.1", "0.1.16", true}, {"latest", "0.1.16", false},
                        {"0.1.x", "0.1.16", false},     {"0.2.0+linux", "0.1.16", true}, {"9.9.9-\n", "0.1.16", false},
                        {"9.9.9+a b", "0.1.16", false}, {"9.9.9-", "0.1.16", false}};
  for (const auto& c : cases) EXPECT_EQ(is_newer_version(c.candidate, c.current), c.newer) << c.candidate;
  EXPECT_TRUE(is_release_version("v0.2.0-beta.2+build.7"));
  // "1." followed by 62 zeros, 64 characters in all, is still a version, while one more zero makes
  // it fail.
  EXPECT_TRUE(is_release_version("1." + std::string(62, '0')));
  EXPECT_FALSE(is_release_version("1." + std::string(63, '0')));
}

TEST_F(SelfUpdaterTest, CheckOffersOnlyANewerRelease) {
  publish("0.1.17", signed_as(signer, "new build", "0.1.17"));
  // The outer result fails on errors, and the inner one is empty when there is nothing newer to
  // offer.
  auto offered = updater().check(net::http_client());
  ASSERT_TRUE(offered) << core_error_display(offered.error());
  ASSERT_TRUE(*offered);
  EXPECT_EQ((*offered)->target.url, server.url("/release/tess-launcher"));
  // The page's form renames the fields (notes become `body`, pub_date becomes `date`), adds the
  // running version and keeps the whole description under `rawJson`.
  const std::string page_form = pending_update_json(**offered);
  EXPECT_TRUE(page_form.starts_with(
      R"({"version":"0.1.17","currentVersion":"0.1.16","date":"2026-12-01","body":"Corrections","rawJson":{"notes":)"))
      << page_form;

  // An equal version is a success with no offer, not an error.
  auto same = updater("0.1.17").check(net::http_client());
  ASSERT_TRUE(same);
  EXPECT_FALSE(*same);
}

TEST_F(SelfUpdaterTest, CheckFailsWithoutABuildForThisPlatformOrWithoutADescription) {
  // Nothing is served yet, so the description request fails with an HTTP status error.
  auto missing = updater().check(net::http_client());
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is<error::HttpStatus>());

  // This description lists only another platform's build.
  server.serve("/v1/latest.json", test::Reply::json(R"({"version":"0.2.0","platforms":{"windows-x86_64":)"
                                                    R"({"url":"https://x.invalid/a.exe","signature":"s"}}})"));
  auto other = updater().check(net::http_client());
  ASSERT_FALSE(other);
  EXPECT_EQ(core_error_display(other.error()), "invalid data: release 0.2.0 has no build for linux-x86_64");

  // An empty public key is refused before any request, as the unchanged request count shows.
  const auto asked = server.count("/v1/latest.json");
  const SelfUpdater keyless({server.url("/v1/latest.json"), "", "linux-x86_64", "0.1.16", executable});
  auto refused = keyless.check(net::http_client());
  ASSERT_FALSE(refused);
  EXPECT_EQ(core_error_display(refused.error()), "invalid data: the updater's public key is not Base64");
  EXPECT_EQ(server.count("/v1/latest.json"), asked);
}

// The new build keeps the rights the player gave the old one.
TEST_F(SelfUpdaterTest, SignedReleaseReplacesTheExecutableWithItsRightsAndReportsItsDownload) {
  // The permission bits set beforehand must survive the replacement. The mask 07777 below also
  // compares the setuid, setgid and sticky bits.
  std::filesystem::permissions(executable, std::filesystem::perms(0750));
  const std::string build(200'000, 'n');
  publish("0.1.17", signed_as(signer, build, "0.1.17"));
  // The body goes out in 65,536-byte steps with no pause, so 200,000 bytes give several progress
  // events (three full steps and 3,392 bytes). That is why at least three events are expected in
  // all.
  server.serve("/release/tess-launcher", test::Reply::ok(build).slow(65'536, std::chrono::milliseconds(0)));
  auto offered = updater().check(net::http_client());
  ASSERT_TRUE(offered && *offered);

  std::vector<DownloadEvent> events;
  auto installed = updater().download_and_install(net::http_client(), **offered,
                                                  [&](const DownloadEvent& e) { events.push_back(e); });
  ASSERT_TRUE(installed) << core_error_display(installed.error());
  EXPECT_EQ(read_all(executable), build);
  struct stat st{};
  ASSERT_EQ(::stat(executable.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  // The temporary ".update" file beside the executable must not remain after a successful install.
  EXPECT_FALSE(std::filesystem::exists(executable.string() + ".update"));

  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front().kind, DownloadEvent::Kind::Started);
  EXPECT_EQ(events.front().content_length, build.size());
  EXPECT_EQ(events.back().kind, DownloadEvent::Kind::Finished);
  std::size_t received = 0;
  // Only Progress events carry chunk lengths, and their sum must equal the body size.
  for (const auto& e : events) received += e.kind == DownloadEvent::Kind::Progress ? e.chunk_length : 0;
  EXPECT_EQ(received, build.size());
  EXPECT_EQ(download_event_json(events.front()), R"({"event":"Started","data":{"contentLength":200000}})");
  EXPECT_EQ(download_event_json(events.back()), R"({"event":"Finished"})");
}

// What the signature says can be checked before the download (up to a whole build): a signature that is
// not the key's minisign text, or whose signed comment names another file or version, is never offered.
// The description is not signed: a genuine signature of an older build, or of another platform's build,
// offered under a newer version must not install.
TEST_F(SelfUpdaterTest, ASignatureThatCannotInstallIsNeverOffered) {
  // A signer with a different key, whose signatures must be told apart from the release key's.
  const test::ReleaseSigner stranger({9, 9, 9, 9, 9, 9, 9, 9});
  const std::string genuine = signed_as(signer, "old genuine build", "9.9.9");
  // The decoded signature text, which the cases below tamper with line by line.
  const std::string genuine_file = unbase64(genuine);
  struct Case {
    std::string signature;
    std::string message;
  };
  // Each case must fail with the same message both at check time and at install time. The cases
  // are: not Base64; not a signature; an extra line; the label before the first colon replaced;
  // another key; a shown comment that differs from the signed one; another version; another file;
  // fields split by a tab, which leaves the version empty; and "9.9", which is compared as exact
  // text with "9.9.9".
  const Case cases[] = {
      {"not Base64!", "invalid data: update signature is not Base64"},
      {test::base64("not a signature"), "invalid data: update signature is malformed"},
      {test::base64(genuine_file + "one line more\n"), "invalid data: update signature is malformed"},
      {test::base64("comment" + genuine_file.substr(genuine_file.find(':'))),
       "invalid data: update signature is malformed"},
      {signed_as(stranger, "old genuine build", "9.9.9"), "invalid data: update signature was made with another key"},
      {signer.signature_setting("old genuine build", test::release_comment("tess-launcher-linux-x86_64", "0.1.10"),
                                test::release_comment("tess-launcher-linux-x86_64", "9.9.9")),
       "invalid data: update signature has a forged trusted comment"},
      {signed_as(signer, "old genuine build", "0.1.10"),
       R"(invalid data: update signature is for version "0.1.10", not the offered 9.9.9)"},
      {signer.signature_setting("old genuine build", test::release_comment("tess-launcher-windows-x86_64", "9.9.9")),
       R"(invalid data: update signature is for the file "tess-launcher-windows-x86_64", not tess-launcher-linux-x86_64)"},
      {signer.signature_setting("old genuine build", "timestamp:1767225600\tfile:tess-launcher-linux-x86_64"),
       R"(invalid data: update signature is for version "", not the offered 9.9.9)"},
      {signer.signature_setting("old genuine build",
                                "timestamp:1767225600 file:tess-launcher-linux-x86_64 version:9.9"),
       R"(invalid data: update signature is for version "9.9", not the offered 9.9.9)"},
  };
  // A download would succeed if one were attempted, so the zero request count checked after the
  // loop proves that none was.
  server.serve("/release/tess-launcher", test::Reply::ok("old genuine build"));
  for (const auto& c : cases) {
    publish("9.9.9", c.signature);
    auto offered = updater().check(net::http_client());
    ASSERT_FALSE(offered) << c.message;
    EXPECT_EQ(core_error_display(offered.error()), c.message);

    // An offer kept from before is checked again, still before any download.
    const PendingUpdate kept{"9.9.9", "0.1.16", std::nullopt, std::nullopt, json::Value(),
                             {server.url("/release/tess-launcher"), c.signature}};
    auto installed = updater().download_and_install(net::http_client(), kept, [](const DownloadEvent&) {});
    ASSERT_FALSE(installed);
    EXPECT_EQ(core_error_display(installed.error()), c.message);
  }
  EXPECT_EQ(server.count("/release/tess-launcher"), 0u);
  EXPECT_EQ(read_all(executable), "old build");

  // The same build signed for what it is installs when the running build is older.
  publish("9.9.9", genuine);
  auto offered = updater().check(net::http_client());
  ASSERT_TRUE(offered && *offered) << (offered ? "" : core_error_display(offered.error()));
  ASSERT_TRUE(updater().download_and_install(net::http_client(), **offered, [](const DownloadEvent&) {}));
  EXPECT_EQ(read_all(executable), "old genuine build");
}

// Only the download can tell a signature of other bytes.
TEST_F(SelfUpdaterTest, ASignatureOfOtherBytesLeavesTheExecutableAlone) {
  // The signed comment matches the offer but the signed bytes do not, so `check` offers the
  // release and only the downloaded bytes show the mismatch.
  publish("0.1.17", signed_as(signer, "another build", "0.1.17"));
  server.serve("/release/tess-launcher", test::Reply::ok("new build"));
  auto offered = updater().check(net::http_client());
  ASSERT_TRUE(offered && *offered);
  auto installed = updater().download_and_install(net::http_client(), **offered, [](const DownloadEvent&) {});
  ASSERT_FALSE(installed);
  EXPECT_EQ(core_error_display(installed.error()), "invalid data: update signature does not match the file");
  EXPECT_EQ(read_all(executable), "old build");
  EXPECT_FALSE(std::filesystem::exists(executable.string() + ".update"));
}

// The version is what the page shows and what the release rules compare: a text of another form (a line
// break, a suffix of 64 KiB) is refused, never offered as it stands.
TEST_F(SelfUpdaterTest, AVersionOfAnotherFormIsRefused) {
  // The raw string holds a backslash and an "n", which JSON reads as a line break inside the
  // version. The other versions carry a 64 KiB build suffix and a trailing space.
  for (const std::string& version : {std::string(R"(9.9.9\n)"), std::string(R"(9.9.9-beta\nforged)"),
                                     "9.9.9+" + std::string(65'536, 'a'), std::string("9.9.9 ")}) {
    server.serve("/v1/latest.json",
                 test::Reply::json(R"({"version":")" + version + R"(","platforms":{"linux-x86_64":)"
                                   R"({"url":"https://x.invalid/a","signature":"s"}}})"));
    auto offered = updater().check(net::http_client());
    ASSERT_FALSE(offered) << version.substr(0, 20);
    EXPECT_EQ(core_error_display(offered.error()), "invalid data: the release's version is not a version");
  }
}

TEST_F(SelfUpdaterTest, AReleaseNotNewerThanTheRunningOneIsNeverInstalled) {
  publish("0.1.17", signed_as(signer, "new build", "0.1.17"));
  server.serve("/release/tess-launcher", test::Reply::ok("new build"));
  auto offered = updater().check(net::http_client());
  ASSERT_TRUE(offered && *offered);
  // The running build is already 0.1.17, so the offer is refused before any download, as the zero
  // request count shows.
  auto installed = updater("0.1.17").download_and_install(net::http_client(), **offered, [](const DownloadEvent&) {});
  ASSERT_FALSE(installed);
  EXPECT_EQ(core_error_display(installed.error()), "invalid data: release 0.1.17 is not newer than 0.1.17");
  EXPECT_EQ(read_all(executable), "old build");
  EXPECT_EQ(server.count("/release/tess-launcher"), 0u);
}

TEST_F(SelfUpdaterTest, AFailedDownloadLeavesTheExecutableAlone) {
  publish("0.1.17", signed_as(signer, "new build", "0.1.17"));
  // The build URL answers 404, so the download fails with an HTTP status error before anything is
  // written over the executable.
  server.serve("/release/tess-launcher", test::Reply::status_only(404));
  auto offered = updater().check(net::http_client());
  ASSERT_TRUE(offered && *offered);
  auto installed = updater().download_and_install(net::http_client(), **offered, [](const DownloadEvent&) {});
  ASSERT_FALSE(installed);
  EXPECT_TRUE(installed.error().is<error::HttpStatus>());
  EXPECT_EQ(read_all(executable), "old build");
}

}  // namespace
}  // namespace tess::self_update
