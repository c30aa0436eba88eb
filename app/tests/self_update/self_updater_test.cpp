#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "self_update/minisign.hpp"
#include "self_update/self_updater.hpp"
#include "support/fake_http.hpp"
#include "support/temp_dir.hpp"

namespace tess::self_update {
namespace {

std::string base64(const void* data, std::size_t size) {
  std::string out(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), static_cast<const unsigned char*>(data), size,
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}

// A minisign key pair made for the test, and signature files in the format the release service publishes.
struct Signer {
  std::array<unsigned char, 8> key_id{1, 2, 3, 4, 5, 6, 7, 8};
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk{};

  Signer() {
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(pk.data(), sk.data());
  }

  std::string public_key_setting() const {
    std::string line = "Ed";
    line.append(reinterpret_cast<const char*>(key_id.data()), key_id.size());
    line.append(reinterpret_cast<const char*>(pk.data()), pk.size());
    const std::string file = "untrusted comment: minisign public key\n" + base64(line.data(), line.size()) + "\n";
    return base64(file.data(), file.size());
  }

  std::string signature_setting(std::string_view content, std::string_view trusted = "timestamp:1 file:launcher",
                                std::string_view claimed_trusted = {}) const {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(content.data()),
                       content.size(), nullptr, 0);
    std::array<unsigned char, crypto_sign_BYTES> sig{};
    crypto_sign_detached(sig.data(), nullptr, digest.data(), digest.size(), sk.data());
    std::string line = "ED";
    line.append(reinterpret_cast<const char*>(key_id.data()), key_id.size());
    line.append(reinterpret_cast<const char*>(sig.data()), sig.size());
    std::string bound(reinterpret_cast<const char*>(sig.data()), sig.size());
    bound += trusted;
    std::array<unsigned char, crypto_sign_BYTES> global{};
    crypto_sign_detached(global.data(), nullptr, reinterpret_cast<const unsigned char*>(bound.data()), bound.size(),
                         sk.data());
    const std::string shown = claimed_trusted.empty() ? std::string(trusted) : std::string(claimed_trusted);
    const std::string file = "untrusted comment: signature\n" + base64(line.data(), line.size()) +
                             "\ntrusted comment: " + shown + "\n" + base64(global.data(), global.size()) + "\n";
    return base64(file.data(), file.size());
  }
};

std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_all(const std::filesystem::path& path, std::string_view content) {
  std::ofstream(path, std::ios::binary) << content;
}

class SelfUpdaterTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  test::FakeHttpServer server;
  Signer signer;
  std::filesystem::path executable = dir.path() / "lanceur é" / "tess-launcher";

  void SetUp() override {
    std::filesystem::create_directories(executable.parent_path());
    write_all(executable, "old build");
  }

  SelfUpdater updater(std::string current = "0.1.16") const {
    return SelfUpdater({server.url("/v1/latest.json"), signer.public_key_setting(), "linux-x86_64", current,
                        executable});
  }

  void publish(std::string_view version, std::string_view signature) {
    server.serve("/v1/latest.json",
                 test::Reply::json(fmt::format(R"({{"version":"{}","notes":"Corrections","pub_date":"2026-12-01",)"
                                               R"("platforms":{{"linux-x86_64":{{"url":"{}","signature":"{}"}}}}}})",
                                               version, server.url("/release/tess-launcher"), signature)));
  }
};

TEST(ReleaseVersions, NewerIsDecidedPartByPart) {
  struct Case {
    const char* candidate;
    const char* current;
    bool newer;
  };
  const Case cases[] = {{"0.1.17", "0.1.16", true},  {"0.1.16", "0.1.16", false}, {"0.1.9", "0.1.16", false},
                        {"0.2", "0.1.16", true},     {"v1.0.0", "0.9.9", true},   {"0.2.0", "0.2.0-beta", true},
                        {"0.2.0-beta", "0.2.0", false}, {"0.1.16.1", "0.1.16", true}, {"latest", "0.1.16", false},
                        {"0.1.x", "0.1.16", false}};
  for (const auto& c : cases) EXPECT_EQ(is_newer_version(c.candidate, c.current), c.newer) << c.candidate;
}

TEST_F(SelfUpdaterTest, CheckOffersOnlyANewerRelease) {
  publish("0.1.17", "sig");
  auto offered = updater().check(net::http_client());
  ASSERT_TRUE(offered) << core_error_display(offered.error());
  ASSERT_TRUE(*offered);
  EXPECT_EQ((*offered)->target.url, server.url("/release/tess-launcher"));
  const std::string page_form = pending_update_json(**offered);
  EXPECT_TRUE(page_form.starts_with(
      R"({"version":"0.1.17","currentVersion":"0.1.16","date":"2026-12-01","body":"Corrections","rawJson":{"notes":)"))
      << page_form;

  auto same = updater("0.1.17").check(net::http_client());
  ASSERT_TRUE(same);
  EXPECT_FALSE(*same);
}

TEST_F(SelfUpdaterTest, CheckFailsWithoutABuildForThisPlatformOrWithoutADescription) {
  auto missing = updater().check(net::http_client());
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is<error::HttpStatus>());

  server.serve("/v1/latest.json", test::Reply::json(R"({"version":"0.2.0","platforms":{"windows-x86_64":)"
                                                    R"({"url":"https://x.invalid/a.exe","signature":"s"}}})"));
  auto other = updater().check(net::http_client());
  ASSERT_FALSE(other);
  EXPECT_EQ(core_error_display(other.error()), "invalid data: release 0.2.0 has no build for linux-x86_64");

  const auto asked = server.count("/v1/latest.json");
  const SelfUpdater keyless({server.url("/v1/latest.json"), "", "linux-x86_64", "0.1.16", executable});
  auto refused = keyless.check(net::http_client());
  ASSERT_FALSE(refused);
  EXPECT_EQ(core_error_display(refused.error()), "invalid data: the updater's public key is not Base64");
  EXPECT_EQ(server.count("/v1/latest.json"), asked);
}

TEST_F(SelfUpdaterTest, SignedReleaseReplacesTheExecutableAndReportsItsDownload) {
  const std::string build(200'000, 'n');
  publish("0.1.17", signer.signature_setting(build));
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
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_FALSE(std::filesystem::exists(executable.string() + ".update"));

  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front().kind, DownloadEvent::Kind::Started);
  EXPECT_EQ(events.front().content_length, build.size());
  EXPECT_EQ(events.back().kind, DownloadEvent::Kind::Finished);
  std::size_t received = 0;
  for (const auto& e : events) received += e.kind == DownloadEvent::Kind::Progress ? e.chunk_length : 0;
  EXPECT_EQ(received, build.size());
  EXPECT_EQ(download_event_json(events.front()), R"({"event":"Started","data":{"contentLength":200000}})");
  EXPECT_EQ(download_event_json(events.back()), R"({"event":"Finished"})");
}

TEST_F(SelfUpdaterTest, ABadSignatureLeavesTheExecutableAlone) {
  Signer stranger;
  stranger.key_id = {9, 9, 9, 9, 9, 9, 9, 9};
  struct Case {
    std::string signature;
    std::string message;
  };
  const Case cases[] = {
      {signer.signature_setting("another build"), "invalid data: update signature does not match the file"},
      {stranger.signature_setting("new build"), "invalid data: update signature was made with another key"},
      {signer.signature_setting("new build", "timestamp:1", "timestamp:2"),
       "invalid data: update signature has a forged trusted comment"},
      {"bm90IGEgc2lnbmF0dXJl", "invalid data: update signature is malformed"},
  };
  server.serve("/release/tess-launcher", test::Reply::ok("new build"));
  for (const auto& c : cases) {
    publish("0.1.17", c.signature);
    auto offered = updater().check(net::http_client());
    ASSERT_TRUE(offered && *offered);
    auto installed = updater().download_and_install(net::http_client(), **offered, [](const DownloadEvent&) {});
    ASSERT_FALSE(installed);
    EXPECT_EQ(core_error_display(installed.error()), c.message);
    EXPECT_EQ(read_all(executable), "old build");
    EXPECT_FALSE(std::filesystem::exists(executable.string() + ".update"));
  }
}

TEST_F(SelfUpdaterTest, AFailedDownloadLeavesTheExecutableAlone) {
  publish("0.1.17", signer.signature_setting("new build"));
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
