// The keyring layer and the data key against a real Secret Service (see tests/support/keyring-session.sh).

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "accounts/data_key.hpp"
#include "accounts/test_helpers.hpp"
#include "platform/keyring.hpp"
#include "support/keyring_lock.hpp"
#include "support/log_capture.hpp"

namespace tess {
namespace {

using accounts::testing_helpers::keyring_holds;
using platform::KeyringEntry;

std::vector<std::uint8_t> bytes_of(const platform::SecretBytes& s) { return {s.data(), s.data() + s.size()}; }

TEST(Keyring, EntryStoresReplacesAndRemovesItsValue) {
  auto entry = KeyringEntry::open("TessLauncherTest", "entry-\xC3\xA9t\xC3\xA9");
  ASSERT_TRUE(entry) << core_error_display(entry.error());
  auto other = KeyringEntry::open("TessLauncherTest", "other");
  ASSERT_TRUE(other);

  auto none = entry->read();
  ASSERT_TRUE(none) << core_error_display(none.error());
  EXPECT_FALSE(none->has_value());

  const std::vector<std::uint8_t> first = {0x00, 0x01, 0xfe, 0xff, 0x00};
  ASSERT_TRUE(entry->write(first, "test entry"));
  ASSERT_TRUE(other->write(std::vector<std::uint8_t>{0x42}, "other entry"));
  const std::vector<std::uint8_t> second(32, 0xa5);
  ASSERT_TRUE(entry->write(second, "test entry"));

  auto read = entry->read();
  ASSERT_TRUE(read && read->has_value());
  EXPECT_EQ(bytes_of(**read), second);

  auto removed = entry->remove();
  ASSERT_TRUE(removed);
  EXPECT_TRUE(*removed);
  auto again = entry->remove();
  ASSERT_TRUE(again);
  EXPECT_FALSE(*again);
  EXPECT_EQ(keyring_holds(*entry), false);

  auto kept = other->read();
  ASSERT_TRUE(kept && kept->has_value());
  EXPECT_EQ(bytes_of(**kept), std::vector<std::uint8_t>{0x42});
}

TEST(Keyring, UnusableNamesAreRefusedWithoutReachingTheKeyring) {
  for (auto [service, user] : {std::pair<std::string, std::string>{"", "u"}, {"s", ""}, {"s", "\xff\xfe"}}) {
    auto entry = KeyringEntry::open(service, user);
    ASSERT_FALSE(entry);
    EXPECT_STREQ(error_code(entry.error()), "keyring_unavailable");
  }
}

// Every case starts from a keyring without the data key.
class DataKey : public testing::Test {
 protected:
  void SetUp() override { accounts::delete_secrets_key(); }
};

TEST_F(DataKey, MadeOnceKeptInTheKeyringAndFoundAgainAfterARestart) {
  auto entry = accounts::credential_key_entry();
  ASSERT_TRUE(entry);
  ASSERT_EQ(keyring_holds(*entry), false);

  accounts::CredentialDataKey first(*entry);
  auto key = first.data_key();
  ASSERT_TRUE(key) << core_error_display(key.error());
  auto stored = entry->read();
  ASSERT_TRUE(stored && stored->has_value());
  ASSERT_EQ((*stored)->size(), accounts::kDataKeyBytes);
  EXPECT_TRUE(std::equal(key->bytes().begin(), key->bytes().end(), (*stored)->data()));
  EXPECT_NE(std::vector<std::uint8_t>(key->bytes().begin(), key->bytes().end()),
            std::vector<std::uint8_t>(accounts::kDataKeyBytes, 0));

  // A new provider stands for the next run of the launcher: it finds the same key.
  accounts::CredentialDataKey restarted(*entry);
  auto again = restarted.data_key();
  ASSERT_TRUE(again);
  EXPECT_TRUE(std::equal(key->bytes().begin(), key->bytes().end(), again->bytes().begin()));
}

TEST_F(DataKey, AStoredValueOfTheWrongSizeIsReplacedByANewKey) {
  auto entry = accounts::credential_key_entry();
  ASSERT_TRUE(entry);
  const std::vector<std::uint8_t> short_key(16, 0x11);
  ASSERT_TRUE(entry->write(short_key, "malformed"));

  accounts::CredentialDataKey provider(*entry);
  auto key = provider.data_key();
  ASSERT_TRUE(key);
  auto stored = entry->read();
  ASSERT_TRUE(stored && stored->has_value());
  ASSERT_EQ((*stored)->size(), accounts::kDataKeyBytes);
  EXPECT_TRUE(std::equal(key->bytes().begin(), key->bytes().end(), (*stored)->data()));

  // The cached key stays what this process uses even if the keyring changes under it.
  ASSERT_TRUE(entry->remove());
  auto cached = provider.data_key();
  ASSERT_TRUE(cached);
  EXPECT_TRUE(std::equal(key->bytes().begin(), key->bytes().end(), cached->bytes().begin()));
}

// A keyring locked under the launcher (the session locked, the unlock prompt dismissed: in the test session
// no prompt can be shown) is an error; the key it holds is neither replaced nor lost.
TEST_F(DataKey, ALockedKeyringIsAnErrorAndTheKeyItHoldsStays) {
  auto entry = accounts::credential_key_entry();
  ASSERT_TRUE(entry);
  auto key = accounts::CredentialDataKey(*entry).data_key();
  ASSERT_TRUE(key) << core_error_display(key.error());

  ASSERT_EQ(test::lock_default_keyring(), "");
  auto read = entry->read();
  auto locked = accounts::CredentialDataKey(*entry).data_key();
  ASSERT_EQ(test::unlock_default_keyring(), "");

  ASSERT_FALSE(read);
  EXPECT_STREQ(error_code(read.error()), "keyring_unavailable");
  ASSERT_FALSE(locked);
  EXPECT_STREQ(error_code(locked.error()), "keyring_unavailable");
  EXPECT_EQ(core_error_display(locked.error()), "keyring unavailable: the keyring holding the entry is locked");
  auto again = accounts::CredentialDataKey(*entry).data_key();
  ASSERT_TRUE(again) << core_error_display(again.error());
  EXPECT_TRUE(std::equal(key->bytes().begin(), key->bytes().end(), again->bytes().begin()));
}

// The purge meets the keyring locked (its unlock dismissed): the key cannot be removed, so it is not
// reported removed and the purge warns; once the keyring is open again, the key goes.
TEST_F(DataKey, ALockedKeyringKeepsTheKeyThroughARemovalAndTheRemovalWarns) {
  auto entry = accounts::credential_key_entry();
  ASSERT_TRUE(entry);
  ASSERT_TRUE(accounts::CredentialDataKey(*entry).data_key());

  ASSERT_EQ(test::lock_default_keyring(), "");
  auto removed = entry->remove();
  test::LogCapture log;
  accounts::delete_secrets_key();
  const auto warnings = log.events(log::Level::Warn, "tess_core::accounts::secrets");
  ASSERT_EQ(test::unlock_default_keyring(), "");

  ASSERT_FALSE(removed);
  EXPECT_STREQ(error_code(removed.error()), "keyring_unavailable");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].message, "keyring entry not removed");
  ASSERT_NE(warnings[0].field("error"), nullptr);
  EXPECT_EQ(*warnings[0].field("error"), core_error_display(removed.error()));
  EXPECT_EQ(keyring_holds(*entry), true);

  accounts::delete_secrets_key();
  EXPECT_EQ(keyring_holds(*entry), false);
}

TEST_F(DataKey, DeletingTheKeyIsQuietWhenThereIsNone) {
  auto entry = accounts::credential_key_entry();
  ASSERT_TRUE(entry);
  ASSERT_TRUE(accounts::CredentialDataKey(*entry).data_key());
  accounts::delete_secrets_key();
  EXPECT_EQ(keyring_holds(*entry), false);
  accounts::delete_secrets_key();
  EXPECT_EQ(keyring_holds(*entry), false);
}

// With no keyring answering, the key cannot be had: the error is "keyring_unavailable", and deleting the
// key only warns. Run in a child
// process so this process's own connection to the session bus is never affected.
TEST(DataKeyDeathTest, NoKeyringAnsweringIsKeyringUnavailable) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tess-no-bus", 1);
        unsetenv("DISPLAY");
        auto entry = accounts::credential_key_entry();
        if (!entry) std::exit(2);
        auto key = accounts::CredentialDataKey(*entry).data_key();
        if (key) std::exit(3);
        test::LogCapture log;
        accounts::delete_secrets_key();
        const auto warnings = log.events(log::Level::Warn, "tess_core::accounts::secrets");
        if (warnings.size() != 1 || warnings[0].message != "keyring entry not removed" ||
            warnings[0].field("error") == nullptr || warnings[0].field("error")->empty()) {
          std::exit(4);
        }
        std::fprintf(stderr, "%s|%s\n", error_code(key.error()), core_error_display(key.error()).c_str());
        std::exit(0);
      },
      testing::ExitedWithCode(0), "keyring_unavailable\\|keyring unavailable: ");
}

}  // namespace
}  // namespace tess
