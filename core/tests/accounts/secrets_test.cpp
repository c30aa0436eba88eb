// The secrets store against a real keyring (see tests/support/keyring-session.sh) and real files.

#include "accounts/secrets.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <cctype>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "accounts/sealing.hpp"
#include "accounts/test_helpers.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace tess::accounts {
namespace {

namespace stdfs = std::filesystem;
using namespace testing_helpers;

// Two fixed account ids used across the tests. They only need to be valid and distinct.
const json::Uuid kA = uuid_of("0f0e0d0c-0b0a-4908-8706-050403020100");
const json::Uuid kB = uuid_of("11111111-2222-4333-8444-555555555555");

// The refresh and access strings carry the tag, so tokens stored under the wrong account show up.
// The expiry is shared unless a test passes its own.
MicrosoftTokens tokens(std::string tag, std::uint64_t expires = 1'700'000'000'000) {
  return {"refresh-" + tag, "access-" + tag, expires};
}

class SecretsStoreTest : public testing::Test {
 protected:
  // Each test starts with no data key in the keyring, so the first write must create one.
  void SetUp() override { delete_secrets_key(); }

  // A store as a fresh start of the launcher opens it: nothing cached.
  std::shared_ptr<SecretStore> open() {
    // Each call builds a new store over the same temporary directory, so a second open stands for
    // a restart with nothing cached in memory.
    auto store = open_secrets_store(dir_.path());
    EXPECT_TRUE(store) << core_error_display(store.error());
    return *store;
  }
  std::vector<std::uint8_t> stored_key() {
    // Reads the data key straight from its keyring entry. A missing or unreadable key fails the
    // test and yields an empty vector, which then fails any size comparison with kDataKeyBytes.
    auto value = credential_key_entry().value().read();
    if (!value || !value->has_value()) {
      ADD_FAILURE() << "no data key in the keyring";
      return {};
    }
    return {(**value).data(), (**value).data() + (**value).size()};
  }

  test::TempDir dir_;
  // Declared after dir_, so the directory exists when this path is formed from it.
  stdfs::path file_ = dir_ / "secrets.bin";
};

// A get on an absent file answers empty without creating the data key or the file.
TEST_F(SecretsStoreTest, MissingFileIsEmptyWithoutAskingTheKeyring) {
  auto got = open()->get(kA);
  ASSERT_TRUE(got);
  EXPECT_FALSE(got->has_value());
  EXPECT_EQ(keyring_holds(credential_key_entry().value()), false);
  EXPECT_FALSE(stdfs::exists(file_));
}

TEST_F(SecretsStoreTest, FirstPutMakesTheKeyAndASealedFile) {
  ASSERT_TRUE(open()->put(kA, tokens("a")));
  EXPECT_EQ(stored_key().size(), kDataKeyBytes);
  const std::string content = read_text(file_);
  // The file must hold the compact JSON map from id to tokens, sealed as 8 + 24 + plaintext length
  // + 16 bytes, with no token text readable in it.
  const std::string plaintext = json::write_compact(TokenMap{{kA, tokens("a")}});
  EXPECT_EQ(plaintext, R"({"0f0e0d0c-0b0a-4908-8706-050403020100":{"refresh_token":"refresh-a",)"
                       R"("mc_access_token":"access-a","mc_expires_at_ms":1700000000000}})");
  EXPECT_EQ(content.size(), 8 + 24 + plaintext.size() + 16);
  EXPECT_EQ(content.substr(0, 8), "TESSSEC1");
  EXPECT_EQ(content.find("refresh-a"), std::string::npos);
  EXPECT_EQ(content.find("access-a"), std::string::npos);
}

TEST_F(SecretsStoreTest, TokensSurviveARestartOfTheStore) {
  {
    auto store = open();
    ASSERT_TRUE(store->put(kA, tokens("a")));
    ASSERT_TRUE(store->put(kB, tokens("b", 42)));
  }
  auto restarted = open();
  auto a = restarted->get(kA);
  auto b = restarted->get(kB);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, tokens("a"));
  EXPECT_EQ(*b, tokens("b", 42));
  EXPECT_FALSE(restarted->get(uuid_of("22222222-2222-4333-8444-555555555555"))->has_value());
}

// put overwrites an id's tokens, and remove leaves other ids alone.
TEST_F(SecretsStoreTest, PutReplacesAndRemoveDeletesAndAlwaysRewrites) {
  auto store = open();
  ASSERT_TRUE(store->put(kA, tokens("first")));
  ASSERT_TRUE(store->put(kA, tokens("second")));
  ASSERT_TRUE(store->put(kB, tokens("b")));
  EXPECT_EQ(*store->get(kA), tokens("second"));

  ASSERT_TRUE(store->remove(kA));
  EXPECT_FALSE(store->get(kA)->has_value());
  EXPECT_EQ(*store->get(kB), tokens("b"));

  // Removing what is not there still writes the file, under a fresh nonce.
  const std::string before = read_text(file_);
  // A second remove of the same id still rewrites the file. The new nonce makes the bytes differ
  // although the map is the same.
  ASSERT_TRUE(store->remove(kA));
  EXPECT_NE(read_text(file_), before);
  EXPECT_EQ(*store->get(kB), tokens("b"));
}

TEST_F(SecretsStoreTest, RemoveWithNoFileMakesTheKeyAndAnEmptyMap) {
  ASSERT_TRUE(open()->remove(kA));
  EXPECT_EQ(stored_key().size(), kDataKeyBytes);
  // 8 magic + 24 nonce + 2 plaintext + 16 tag = 50 bytes.
  EXPECT_EQ(stdfs::file_size(file_), 8u + 24u + 2u + 16u);  // the plaintext is "{}"
}

// Eight threads each put a different id through one shared store. A fresh store must then see all
// eight, so no write may overwrite another's change with an older map.
TEST_F(SecretsStoreTest, ConcurrentWritersKeepEachOthersChanges) {
  auto store = open();
  std::vector<json::Uuid> ids;
  for (int i = 0; i < 8; ++i) ids.push_back(uuid_of(fmt::format("{:08x}-0000-4000-8000-000000000000", i + 1)));
  std::vector<std::thread> writers;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    writers.emplace_back([&, i] { EXPECT_TRUE(store->put(ids[i], tokens(std::to_string(i)))); });
  }
  for (auto& w : writers) w.join();
  auto reopened = open();
  for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(*reopened->get(ids[i]), tokens(std::to_string(i)));
}

TEST_F(SecretsStoreTest, DamagedFileReadsAsEmptyLosesNoOtherFileAndIsReplacedByTheNextWrite) {
  // Each damage hits a different check: sizes below the 8-byte magic and the 32-byte header, a
  // changed magic, a flipped nonce byte at offset 20, a flipped byte at 40 past the header, and an
  // empty file.
  const std::pair<const char*, std::function<void(std::string&)>> damages[] = {
      {"7 bytes", [](std::string& c) { c.resize(7); }},
      {"31 bytes", [](std::string& c) { c.resize(31); }},
      {"other magic", [](std::string& c) { c[0] = 'X'; }},
      {"nonce byte", [](std::string& c) { c[20] = static_cast<char>(c[20] ^ 0x01); }},
      {"sealed byte", [](std::string& c) { c[40] = static_cast<char>(c[40] ^ 0x40); }},
      {"empty", [](std::string& c) { c.clear(); }},
  };
  // Unrelated files in the same directory, one of them nested, that must come through every damage
  // unchanged.
  const std::pair<stdfs::path, std::string> others[] = {
      {dir_ / "accounts.json", "{\"active\":null,\"accounts\":[]}"},
      {dir_ / "config.json", "{}"},
      {dir_ / "instances" / "survie" / "instance.json", "{\"minecraft\":\"1.21.4\"}"},
  };
  for (const auto& [path, text] : others) write_text(path, text);

  // Each round writes a good file, damages it, and expects the get to succeed empty with exactly
  // one warning and the damaged bytes untouched. The next put must replace the file, so kA is gone
  // and kB reads back. Removing kB leaves an empty map for the next round.
  for (const auto& [what, damage] : damages) {
    auto store = open();
    ASSERT_TRUE(store->put(kA, tokens("a")));
    std::string content = read_text(file_);
    damage(content);
    write_text(file_, content);

    test::LogCapture log;
    auto got = store->get(kA);
    ASSERT_TRUE(got) << what << ": " << core_error_display(got.error());
    EXPECT_FALSE(got->has_value()) << what;
    const auto warnings = log.events(log::Level::Warn, "tess_core::accounts::secrets");
    ASSERT_EQ(warnings.size(), 1u) << what;
    EXPECT_TRUE(warnings[0].message.starts_with("ignoring unreadable secrets file " + file_.string() + ": "))
        << warnings[0].message;
    EXPECT_EQ(read_text(file_), content) << what << ": a read leaves the file as it is";

    ASSERT_TRUE(store->put(kB, tokens("b")));
    EXPECT_FALSE(store->get(kA)->has_value()) << what;
    EXPECT_EQ(*store->get(kB), tokens("b")) << what;
    ASSERT_TRUE(store->remove(kB));
  }
  for (const auto& [path, text] : others) EXPECT_EQ(read_text(path), text) << path;
}

// The plaintexts are sealed with the real key, so only their content is wrong: an id that is not a
// UUID, a string expiry, missing fields, and text that is not JSON. Each contains "hush", which
// the single logged event, rendered in full, must never show, while its message still says
// "invalid data: ".
TEST_F(SecretsStoreTest, PlaintextThatIsNotATokenMapNeverShowsItsContent) {
  auto entry = credential_key_entry();
  ASSERT_TRUE(entry);
  CredentialDataKey provider(*entry);
  auto key = provider.data_key();
  ASSERT_TRUE(key);
  const std::string plaintexts[] = {
      R"({"not-a-uuid":{"refresh_token":"hush-refresh","mc_access_token":"hush-access","mc_expires_at_ms":1}})",
      R"({"0f0e0d0c-0b0a-4908-8706-050403020100":{"refresh_token":"r","mc_access_token":"a","mc_expires_at_ms":"hush-expiry"}})",
      R"({"0f0e0d0c-0b0a-4908-8706-050403020100":{"refresh_token":"hush-r"}})",
      "hush not json",
  };
  for (const auto& plaintext : plaintexts) {
    auto sealed = seal_secrets({reinterpret_cast<const std::uint8_t*>(plaintext.data()), plaintext.size()},
                               *secrets_nonce(), *key);
    ASSERT_TRUE(sealed);
    write_text(file_, std::string(sealed->begin(), sealed->end()));
    test::LogCapture log;
    auto got = open()->get(kA);
    ASSERT_TRUE(got);
    EXPECT_FALSE(got->has_value());
    const auto events = log.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(log::render(events[0]).find("hush"), std::string::npos) << log::render(events[0]);
    EXPECT_NE(events[0].message.find("invalid data: "), std::string::npos) << events[0].message;
  }
}

// After the key is deleted, the next write creates a new key, and tokens sealed under the old one
// read as empty.
TEST_F(SecretsStoreTest, ANewKeyMakesEarlierTokensUnreadable) {
  ASSERT_TRUE(open()->put(kA, tokens("a")));
  // The key deleted while the launcher is closed: the next start makes a new key.
  delete_secrets_key();
  auto store = open();
  EXPECT_FALSE(store->get(kA)->has_value());
  ASSERT_TRUE(store->put(kB, tokens("b")));
  EXPECT_EQ(*open()->get(kB), tokens("b"));

  // A stored key of the wrong size is replaced likewise.
  ASSERT_TRUE(credential_key_entry()->write(std::vector<std::uint8_t>(16, 7), "short"));
  EXPECT_FALSE(open()->get(kB)->has_value());
  EXPECT_EQ(stored_key().size(), kDataKeyBytes);
}

TEST_F(SecretsStoreTest, TheKeyNeverAppearsInAnyFileUnderTheDataDirectory) {
  auto store = open();
  ASSERT_TRUE(store->put(kA, tokens("a")));
  ASSERT_TRUE(store->put(kB, tokens("b")));
  ASSERT_TRUE(store->remove(kB));
  write_text(dir_ / "accounts.json", "{\"active\":null,\"accounts\":[]}");

  // The key is searched for raw, as lower and upper hex, and in all four libsodium base64
  // variants.
  const auto key = stored_key();
  std::vector<std::string> forms = {std::string(key.begin(), key.end())};
  // Room for two hex digits per byte plus the terminating NUL that sodium_bin2hex writes; that NUL
  // is dropped afterwards.
  std::string hex(key.size() * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), key.data(), key.size());
  hex.pop_back();
  forms.push_back(hex);
  std::string upper = hex;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  forms.push_back(upper);
  for (int variant : {sodium_base64_VARIANT_ORIGINAL, sodium_base64_VARIANT_ORIGINAL_NO_PADDING,
                      sodium_base64_VARIANT_URLSAFE, sodium_base64_VARIANT_URLSAFE_NO_PADDING}) {
    // The buffer size includes the terminating NUL, so the string is cut back to the length before
    // the first NUL.
    std::string b64(sodium_base64_ENCODED_LEN(key.size(), variant), '\0');
    sodium_bin2base64(b64.data(), b64.size(), key.data(), key.size(), variant);
    b64.resize(std::char_traits<char>::length(b64.c_str()));
    forms.push_back(b64);
  }

  int files = 0;
  for (const auto& item : stdfs::recursive_directory_iterator(dir_.path())) {
    if (!item.is_regular_file()) continue;
    ++files;
    const std::string content = read_text(item.path());
    for (const auto& form : forms) EXPECT_EQ(content.find(form), std::string::npos) << item.path();
  }
  // At least secrets.bin and accounts.json must have been searched.
  EXPECT_GE(files, 2);
}

TEST_F(SecretsStoreTest, AFileThatCannotBeReadIsAnIoError) {
  // A directory where the file belongs makes it unreadable. Both get and put fail with "io", and
  // the directory is left in place.
  stdfs::create_directory(file_);
  auto store = open();
  auto got = store->get(kA);
  ASSERT_FALSE(got);
  EXPECT_STREQ(error_code(got.error()), "io");
  auto put = store->put(kA, tokens("a"));
  ASSERT_FALSE(put);
  EXPECT_STREQ(error_code(put.error()), "io");
  EXPECT_TRUE(stdfs::is_directory(file_));
}

// No keyring answering: reads of an existing file and every write fail with "keyring_unavailable" and
// leave the files alone; a missing file still reads as empty. Run in a child process so this process's
// own connection to the session bus is never affected.
TEST(SecretsStoreDeathTest, NoKeyringAnsweringIsKeyringUnavailable) {
  // The threadsafe style re-executes the test binary for the child, and inside it the session bus
  // address names a path that does not exist. Exit codes 2 to 7 mark which step failed. Only exit
  // 0, with the displayed error on stderr, passes.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tess-no-bus", 1);
        test::TempDir dir;
        auto store = open_secrets_store(dir.path());
        if (!store) std::exit(2);
        auto missing = (*store)->get(kA);
        if (!missing || missing->has_value()) std::exit(3);
        auto put = (*store)->put(kA, tokens("a"));
        if (put || std::string(error_code(put.error())) != "keyring_unavailable") std::exit(4);
        if (stdfs::exists(dir / "secrets.bin")) std::exit(5);
        write_text(dir / "secrets.bin", "TESSSEC1 and whatever follows");
        auto get = (*store)->get(kA);
        if (get || std::string(error_code(get.error())) != "keyring_unavailable") std::exit(6);
        if (read_text(dir / "secrets.bin") != "TESSSEC1 and whatever follows") std::exit(7);
        std::fprintf(stderr, "%s\n", core_error_display(get.error()).c_str());
        std::exit(0);
      },
      testing::ExitedWithCode(0), "keyring unavailable: ");
}

}  // namespace
}  // namespace tess::accounts
