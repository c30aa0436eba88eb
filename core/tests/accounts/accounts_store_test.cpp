/*
 * Tests the accounts store against a temporary folder: each test loads accounts.json through
 * load_accounts, changes it through the store functions and compares memory with what a second
 * load reads. They pin the pretty file layout, offline name and Microsoft sign-in rules, hand-over
 * of the active place, quarantine of unreadable files, I/O failures and the page view's active
 * field.
 */
#include "accounts/accounts_store.hpp"

#include <gtest/gtest.h>

#include <string>

#include "accounts/accounts_view.hpp"
#include "accounts/offline.hpp"
#include "accounts/test_helpers.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace tess::accounts {
namespace {

namespace stdfs = std::filesystem;
using namespace testing_helpers;

// kSteve is the UUID the store gives the offline name Steve, as the checks on
// offline_uuid("Steve") confirm; kMsA and kMsB are Microsoft account UUIDs.
const std::string kSteve = "5627dd98-e6be-3c21-b8a8-e92344183641";
const std::string kMsA = "0f0e0d0c-0b0a-4908-8706-050403020100";
const std::string kMsB = "11111111-2222-4333-8444-555555555555";

class AccountsStoreTest : public testing::Test {
 protected:
  // EXPECT rather than ASSERT, since googletest's ASSERT macros cannot be used in a function that
  // returns a value.
  AccountsStore fresh() {
    auto store = load_accounts(file_);
    EXPECT_TRUE(store) << core_error_display(store.error());
    return std::move(*store);
  }
  // What a restart of the launcher would find.
  AccountsFile on_disk() {
    // A separate load, independent of the store in memory, so equality shows the save matched.
    auto store = load_accounts(file_);
    EXPECT_TRUE(store);
    return store->file;
  }

  test::TempDir dir_;
  // Declared after dir_, so dir_ is built first and file_ lies inside it.
  stdfs::path file_ = dir_ / "accounts.json";
};

TEST_F(AccountsStoreTest, MissingFileIsNoAccountsAndWritesNothing) {
  auto store = fresh();
  EXPECT_EQ(store.path, file_);
  EXPECT_FALSE(store.file.active);
  EXPECT_TRUE(store.file.accounts.empty());
  // Loading a missing file creates nothing on disk.
  EXPECT_FALSE(stdfs::exists(file_));
}

TEST_F(AccountsStoreTest, FileIsWrittenPrettyWithKeysInFieldOrder) {
  auto store = fresh();
  ASSERT_TRUE(accounts_add_offline(store, "Steve"));
  ASSERT_TRUE(accounts_upsert(store, uuid_of(kMsA), "Alex"));
  // active is written before accounts, each account's keys come as kind, username, uuid, and
  // accounts keep the order they were added in.
  EXPECT_EQ(read_text(file_), "{\n"
                              "  \"active\": \"" + kMsA + "\",\n"
                              "  \"accounts\": [\n"
                              "    {\n"
                              "      \"kind\": \"offline\",\n"
                              "      \"username\": \"Steve\",\n"
                              "      \"uuid\": \"" + kSteve + "\"\n"
                              "    },\n"
                              "    {\n"
                              "      \"kind\": \"microsoft\",\n"
                              "      \"username\": \"Alex\",\n"
                              "      \"uuid\": \"" + kMsA + "\"\n"
                              "    }\n"
                              "  ]\n"
                              "}");
  ASSERT_TRUE(accounts_remove(store, uuid_of(kMsA)));
  ASSERT_TRUE(accounts_remove(store, uuid_of(kSteve)));
  // An emptied store still writes both keys: active as null and an empty array.
  EXPECT_EQ(read_text(file_), "{\n  \"active\": null,\n  \"accounts\": []\n}");
}

TEST_F(AccountsStoreTest, OfflineAccountsTakeTheActivePlaceOnlyWhenItIsFree) {
  auto store = fresh();
  auto steve = accounts_add_offline(store, "Steve");
  ASSERT_TRUE(steve);
  EXPECT_EQ(steve->kind, AccountKind::Offline);
  EXPECT_EQ(steve->username, "Steve");
  EXPECT_EQ(steve->uuid.to_string(), kSteve);
  EXPECT_EQ(store.file.active, steve->uuid);

  // Letter case makes another account; it does not take the active place.
  auto lower = accounts_add_offline(store, "steve");
  ASSERT_TRUE(lower);
  EXPECT_NE(lower->uuid, steve->uuid);
  EXPECT_EQ(store.file.active, steve->uuid);

  // The same name again: no second entry, the same account answered, the file written again.
  stdfs::remove(file_);
  auto again = accounts_add_offline(store, "Steve");
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *steve);
  EXPECT_EQ(store.file.accounts.size(), 2u);
  // The rewritten file holds both entries, matching memory.
  EXPECT_EQ(on_disk(), store.file);
}

TEST_F(AccountsStoreTest, RefusedNameChangesAndSavesNothing) {
  auto store = fresh();
  ASSERT_TRUE(accounts_add_offline(store, "Steve"));
  const std::string before = read_text(file_);
  // The names are too short, contain a space, contain bytes outside letters, digits and
  // underscore, and are 17 characters long.
  for (const char* name : {"ab", "has space", "h\xC3\xA9llo", "seventeen_chars_x"}) {
    auto refused = accounts_add_offline(store, name);
    ASSERT_FALSE(refused) << name;
    EXPECT_EQ(core_error_display(refused.error()),
              "account error: username must be 3-16 characters: letters, digits or _");
  }
  EXPECT_EQ(store.file.accounts.size(), 1u);
  // The file is unchanged byte for byte.
  EXPECT_EQ(read_text(file_), before);
}

TEST_F(AccountsStoreTest, MicrosoftSignInReplacesInPlaceAndAlwaysBecomesActive) {
  auto store = fresh();
  ASSERT_TRUE(accounts_upsert(store, uuid_of(kMsA), "Alex"));
  EXPECT_EQ(store.file.active, uuid_of(kMsA));  // first account, active
  ASSERT_TRUE(accounts_add_offline(store, "Steve"));
  ASSERT_TRUE(accounts_upsert(store, uuid_of(kMsB), "Bea"));
  // A later sign-in takes the active place even when it is already held, unlike an offline add.
  EXPECT_EQ(store.file.active, uuid_of(kMsB));

  auto renamed = accounts_upsert(store, uuid_of(kMsA), "Alexandra");
  ASSERT_TRUE(renamed);
  EXPECT_EQ(renamed->kind, AccountKind::Microsoft);
  ASSERT_EQ(store.file.accounts.size(), 3u);
  // The renamed entry stays at index 0 rather than moving to the end.
  EXPECT_EQ(store.file.accounts[0], *renamed);
  EXPECT_EQ(store.file.accounts[1].username, "Steve");
  EXPECT_EQ(store.file.accounts[2].username, "Bea");
  EXPECT_EQ(store.file.active, uuid_of(kMsA));
  EXPECT_EQ(on_disk(), store.file);
}

TEST_F(AccountsStoreTest, ChoosingAnUnlistedAccountFailsAndSavesNothing) {
  auto store = fresh();
  ASSERT_TRUE(accounts_add_offline(store, "Steve"));
  ASSERT_TRUE(accounts_add_offline(store, "Notch"));
  const std::string before = read_text(file_);

  // The braced upper-case form parses to kMsA, and the error shows it lower-case and hyphenated;
  // only offline accounts are listed, so it is unknown.
  auto unknown = accounts_set_active(store, uuid_of("{0F0E0D0C-0B0A-4908-8706-050403020100}"));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(core_error_display(unknown.error()), "account error: unknown account " + kMsA);
  EXPECT_EQ(read_text(file_), before);

  const auto notch = offline_uuid("Notch");
  ASSERT_TRUE(accounts_set_active(store, notch));
  EXPECT_EQ(on_disk().active, notch);
}

TEST_F(AccountsStoreTest, RemovingTheActiveAccountHandsTheActivePlaceToTheFirstLeft) {
  auto store = fresh();
  ASSERT_TRUE(accounts_add_offline(store, "Steve"));
  ASSERT_TRUE(accounts_add_offline(store, "Notch"));
  ASSERT_TRUE(accounts_upsert(store, uuid_of(kMsA), "Alex"));

  // Removing the active account hands the place to the first entry left, Steve.
  ASSERT_TRUE(accounts_remove(store, uuid_of(kMsA)));
  EXPECT_EQ(store.file.active, offline_uuid("Steve"));
  ASSERT_TRUE(accounts_set_active(store, offline_uuid("Notch")));
  ASSERT_TRUE(accounts_remove(store, offline_uuid("Steve")));
  EXPECT_EQ(store.file.active, offline_uuid("Notch"));  // another active account stays active

  // An unlisted UUID removes nothing but the file is written all the same.
  stdfs::remove(file_);
  ASSERT_TRUE(accounts_remove(store, uuid_of(kMsB)));
  EXPECT_EQ(on_disk(), store.file);

  // Removing the last account leaves no active account.
  ASSERT_TRUE(accounts_remove(store, offline_uuid("Notch")));
  EXPECT_FALSE(store.file.active);
  EXPECT_TRUE(store.file.accounts.empty());
}

TEST_F(AccountsStoreTest, UnreadableFileIsMovedAsideAndTheLauncherStartsWithoutAccounts) {
  // An object without keys, a cut-off array, text that is not JSON, and a kind spelled Microsoft
  // where the file uses microsoft.
  const std::string broken[] = {"{}", "{\"accounts\": [", "not json", "{\"accounts\":[{\"kind\":\"Microsoft\","
                                "\"username\":\"x\",\"uuid\":\"" + kMsA + "\"}]}"};
  for (const auto& content : broken) {
    write_text(file_, content);
    test::LogCapture log;
    auto store = fresh();
    EXPECT_TRUE(store.file.accounts.empty()) << content;
    EXPECT_FALSE(store.file.active);
    // The file is moved aside, so each pass of the loop writes it anew.
    EXPECT_FALSE(stdfs::exists(file_));
    // A second quarantine replaces the first copy.
    EXPECT_EQ(read_text(dir_ / "accounts.json.broken"), content);
    // Exactly one warning on tess_core::config per load.
    EXPECT_EQ(log.events(log::Level::Warn, "tess_core::config").size(), 1u) << content;
  }
}

TEST_F(AccountsStoreTest, StoredActiveNamingNoAccountIsKeptUntilAChangeRepairsIt) {
  write_text(file_, "{\"active\":\"" + kMsB + "\",\"accounts\":[{\"kind\":\"offline\",\"username\":\"Steve\","
                    "\"uuid\":\"" + kSteve + "\"}]}");
  auto store = fresh();
  EXPECT_EQ(store.file.active, uuid_of(kMsB));
  ASSERT_TRUE(accounts_add_offline(store, "Notch"));
  // The stored active names no account, yet the offline add does not take it: the place counts as
  // free only when active is empty.
  EXPECT_EQ(store.file.active, uuid_of(kMsB));
  ASSERT_TRUE(accounts_set_active(store, uuid_of(kSteve)));
  EXPECT_EQ(on_disk().active, uuid_of(kSteve));
}

TEST_F(AccountsStoreTest, OtherReadFailuresAreIoErrors) {
  // A folder in the file's place fails the load with io instead of quarantining it.
  stdfs::create_directory(file_);
  auto store = load_accounts(file_);
  ASSERT_FALSE(store);
  EXPECT_STREQ(error_code(store.error()), "io");
  // The folder is left where it was.
  EXPECT_TRUE(stdfs::is_directory(file_));
}

TEST_F(AccountsStoreTest, FailedSaveKeepsTheChangeInMemory) {
  // Running as root, permissions cannot make the write fail: a file where the folder should be does.
  write_text(dir_ / "blocker", "a file where a folder should be");
  auto store = fresh();
  // The path is redirected after loading, so only the save fails.
  store.path = dir_ / "blocker" / "accounts.json";
  auto added = accounts_add_offline(store, "Steve");
  ASSERT_FALSE(added);
  EXPECT_STREQ(error_code(added.error()), "io");
  // The add is kept in memory even though the save failed.
  ASSERT_EQ(store.file.accounts.size(), 1u);
  EXPECT_EQ(store.file.active, uuid_of(kSteve));
}

TEST(AccountsView, GivesTheActiveAccountOnlyWhenItIsListed) {
  const Account steve{AccountKind::Offline, "Steve", offline_uuid("Steve")};
  const Account alex{AccountKind::Microsoft, "Alex", uuid_of(kMsA)};
  const std::string list = R"([{"kind":"offline","username":"Steve","uuid":")" + kSteve +
                           R"("},{"kind":"microsoft","username":"Alex","uuid":")" + kMsA + R"("}])";

  EXPECT_EQ(json::write_compact(accounts_view(AccountsFile{alex.uuid, {steve, alex}})),
            R"({"active":")" + kMsA + R"(","accounts":)" + list + "}");
  // A stored active that names no listed account shows as null on the page.
  EXPECT_EQ(json::write_compact(accounts_view(AccountsFile{uuid_of(kMsB), {steve, alex}})),
            R"({"active":null,"accounts":)" + list + "}");
  EXPECT_EQ(json::write_compact(accounts_view(AccountsFile{})), R"({"active":null,"accounts":[]})");
}

}  // namespace
}  // namespace tess::accounts
