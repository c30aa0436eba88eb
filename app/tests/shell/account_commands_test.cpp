#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <thread>

#include "accounts/accounts_store.hpp"
#include "accounts/offline.hpp"
#include "accounts/secrets.hpp"
#include "fs/data_dir.hpp"
#include "fs/read_file.hpp"
#include "shell/account_commands.hpp"
#include "shell_rig.hpp"
#include "support/fake_microsoft.hpp"

namespace tess::shell::testing {
namespace {

using test::FakeMicrosoft;
using test::Reply;
using Service = FakeMicrosoft::Service;

// The event name under which every sign-in outcome (success, error, cancelled) is emitted.
constexpr std::string_view kMsLogin = "tess://ms-login";

// Offline UUIDs come from the name alone, so the test can compute the UUID the command will store.
std::string offline_uuid(std::string_view name) { return accounts::offline_uuid(name).to_string(); }

std::string offline_json(std::string_view name) {
  return fmt::format(R"({{"kind":"offline","username":"{}","uuid":"{}"}})", name, offline_uuid(name));
}

// Answers "(no file)" when reading fails, so comparing before and after also works when nothing
// was written.
std::string accounts_file_text(const ShellRig& rig) {
  auto text = fs::read_file(fs::accounts_file(rig.data_dir));
  return text ? *text : "(no file)";
}

// A rig whose sign-in and network services are the fake's; `interval` seconds between polls.
struct SignInRig {
  // The settings lambda reads `fake` when the rig is built, which needs `fake` to be declared, and
  // so constructed, before `rig`.
  explicit SignInRig(std::uint64_t interval)
      : fake(world(interval)), rig([this](launcher::LauncherSettings& settings) { settings.endpoints = fake.endpoints(); }) {}
  // `interval` is the sign-in poll interval in seconds; 0 polls at once, while 60 or 3600 keep the
  // first poll away for the whole test.
  static test::MicrosoftWorld world(std::uint64_t interval) {
    test::MicrosoftWorld w;
    w.interval = interval;
    return w;
  }
  // The payloads of the sign-in events, in the order they were emitted.
  std::vector<std::string> ms_login_events() const {
    std::vector<std::string> out;
    for (const auto& e : rig.desktop.events_named(kMsLogin)) out.push_back(e.payload);
    return out;
  }
  // Declared before `rig` on purpose, as the constructor above needs.
  FakeMicrosoft fake;
  ShellRig rig;
};

// The profile UUID that a sign-in against the local server yields, as the success test shows.
constexpr std::string_view kPlayer = "cced95f3-0a84-4377-b8c1-8e60cf1b3fea";

// Unicode white space is trimmed, including a no-break space and an ideographic space. Adding an
// existing name returns the same account and leaves the file byte for byte the same. The first
// account added becomes active, and the list keeps the order of adding.
TEST(AccountCommands, OfflineAccountsAreAddedOnceTrimmedAndTheFirstBecomesActive) {
  ShellRig rig;
  EXPECT_EQ(rig.call("get_accounts"), R"({"ok":{"active":null,"accounts":[]}})");
  EXPECT_EQ(rig.call("add_offline_account", R"({"username":" \u00a0Steve\t\u3000"})"),
            fmt::format(R"({{"ok":{}}})", offline_json("Steve")));
  EXPECT_EQ(rig.call("add_offline_account", R"({"username":"Alex_2"})"), fmt::format(R"({{"ok":{}}})", offline_json("Alex_2")));
  const std::string before = accounts_file_text(rig);
  EXPECT_EQ(rig.call("add_offline_account", R"({"username":"Steve"})"), fmt::format(R"({{"ok":{}}})", offline_json("Steve")));
  EXPECT_EQ(accounts_file_text(rig), before);
  EXPECT_EQ(rig.call("get_accounts"), fmt::format(R"({{"ok":{{"active":"{}","accounts":[{},{}]}}}})", offline_uuid("Steve"),
                                                  offline_json("Steve"), offline_json("Alex_2")));
}

TEST(AccountCommands, BadNamesAreRefusedAndNothingIsWritten) {
  ShellRig rig;
  // Too short, a hyphen, a name that is still two characters once trimmed, 17 characters and a
  // non-ASCII letter are each refused, and no accounts file is created.
  for (const char* name : {"ab", "a-b", "  ab  ", "seventeen_chars_x", "Stéve"}) {
    EXPECT_EQ(rig.call("add_offline_account", json::write_compact(json::Value::object({{"username", name}}))),
              R"({"err":{"code":"account","message":"account error: username must be 3-16 characters: letters, digits or _"}})")
        << name;
  }
  EXPECT_FALSE(std::filesystem::exists(fs::accounts_file(rig.data_dir)));
  // A missing key fails while the arguments are decoded, so the error is plain text rather than a
  // code and a message.
  EXPECT_EQ(rig.call("add_offline_account", "{}"),
            "{\"err\":\"invalid args `username` for command `add_offline_account`: command add_offline_account missing "
            "required key username\"}");
}

TEST(AccountCommands, SetActiveAccountTakesOnlyListedAccounts) {
  ShellRig rig;
  rig.call("add_offline_account", R"({"username":"Steve"})");
  rig.call("add_offline_account", R"({"username":"Alex"})");
  const std::string before = accounts_file_text(rig);
  const std::string stranger = offline_uuid("Stranger");
  // An unknown account is refused and the file is left as it was. A malformed UUID fails earlier,
  // while the arguments are decoded.
  EXPECT_EQ(rig.call("set_active_account", fmt::format(R"({{"uuid":"{}"}})", stranger)),
            fmt::format(R"({{"err":{{"code":"account","message":"account error: unknown account {}"}}}})", stranger));
  EXPECT_EQ(accounts_file_text(rig), before);
  EXPECT_NE(rig.call("set_active_account", R"({"uuid":"not-a-uuid"})").find("invalid args `uuid` for command `set_active_account`"),
            std::string::npos);
  EXPECT_EQ(rig.call("set_active_account", fmt::format(R"({{"uuid":"{}"}})", offline_uuid("Alex"))), R"({"ok":null})");
  // The file is written in pretty form, hence the space after the colon.
  EXPECT_NE(accounts_file_text(rig).find(fmt::format(R"("active": "{}")", offline_uuid("Alex"))), std::string::npos)
      << accounts_file_text(rig);

  // An active UUID that names no listed account is answered as none.
  rig.state->accounts.with([&](accounts::AccountsStore& s) { s.file.active = accounts::offline_uuid("Stranger"); });
  EXPECT_EQ(rig.call("get_accounts"),
            fmt::format(R"({{"ok":{{"active":null,"accounts":[{},{}]}}}})", offline_json("Steve"), offline_json("Alex")));
}

TEST(AccountCommands, RemovingTheActiveAccountActivatesTheFirstLeft) {
  ShellRig rig;
  for (const char* name : {"Steve", "Alex", "Notch"}) rig.call("add_offline_account", fmt::format(R"({{"username":"{}"}})", name));
  rig.call("set_active_account", fmt::format(R"({{"uuid":"{}"}})", offline_uuid("Alex")));
  // Removing the active middle account makes the first one left active, and removing every account
  // leaves none active.
  EXPECT_EQ(rig.call("remove_account", fmt::format(R"({{"uuid":"{}"}})", offline_uuid("Alex"))), R"({"ok":null})");
  EXPECT_EQ(rig.call("get_accounts"), fmt::format(R"({{"ok":{{"active":"{}","accounts":[{},{}]}}}})", offline_uuid("Steve"),
                                                  offline_json("Steve"), offline_json("Notch")));
  rig.call("remove_account", fmt::format(R"({{"uuid":"{}"}})", offline_uuid("Steve")));
  rig.call("remove_account", fmt::format(R"({{"uuid":"{}"}})", offline_uuid("Notch")));
  EXPECT_EQ(rig.call("get_accounts"), R"({"ok":{"active":null,"accounts":[]}})");
}

TEST(AccountCommands, RemovingAnOfflineAccountLeavesTheKeyringAlone) {
  ShellRig rig;
  for (const char* name : {"Steve", "Alex"}) rig.call("add_offline_account", fmt::format(R"({{"username":"{}"}})", name));
  EXPECT_EQ(rig.call("remove_account", fmt::format(R"({{"uuid":"{}"}})", offline_uuid("Alex"))), R"({"ok":null})");
  // Writing the secrets file is what needs the keyring's key: an account without tokens never writes it.
  EXPECT_FALSE(std::filesystem::exists(fs::secrets_file(rig.data_dir)));
  EXPECT_EQ(rig.call("get_accounts"),
            fmt::format(R"({{"ok":{{"active":"{}","accounts":[{}]}}}})", offline_uuid("Steve"), offline_json("Steve")));
}

// The secrets file is a pipe here: reading it waits, as a keyring prompt makes the store wait, until the
// test writes to it.
TEST(AccountCommands, TheAccountsStayReadableWhileTheTokensOfARemovedAccountWait) {
  SignInRig s(0);
  const auto player = *json::Uuid::parse(kPlayer);
  ASSERT_TRUE(s.rig.state->accounts.with([&](accounts::AccountsStore& a) { return accounts::accounts_upsert(a, player, "Max"); }));
  const auto secrets = fs::secrets_file(s.rig.data_dir);
  std::filesystem::create_directories(secrets.parent_path());
  // A FIFO opened for reading blocks until some writer opens it, so the removal's token step waits
  // here.
  ASSERT_EQ(::mkfifo(secrets.c_str(), 0600), 0);

  // Shared so that the reply callback holds the promise for as long as it lives.
  auto answer = std::make_shared<std::promise<std::string>>();
  auto answered = answer->get_future();
  s.rig.dispatcher->handle(desktop::CommandCall{"remove_account", fmt::format(R"({{"uuid":"{}"}})", kPlayer), "main", "app://localhost", ""},
                           desktop::Reply("remove_account", [answer](std::string e) { answer->set_value(std::move(e)); }));
  // Lets the store's read end, whatever the test found, so that the rig can join its tasks.
  const auto release = [&] {
    const auto deadline = std::chrono::steady_clock::now() + test::kPatience;
    for (;;) {
      const int fd = ::open(secrets.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) return static_cast<void>(::close(fd));
      if (errno != ENXIO || std::chrono::steady_clock::now() > deadline) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  };

  const auto deadline = std::chrono::steady_clock::now() + test::kPatience;
  bool listed = true;
  bool lock_free = false;
  while (std::chrono::steady_clock::now() < deadline && !lock_free) {
    // try_to_lock never blocks, so a held lock shows up as not owned. The store is read unguarded
    // only while the lock is owned.
    std::unique_lock lock(s.rig.state->accounts.mutex(), std::try_to_lock);
    if (lock.owns_lock()) listed = accounts::find_account(s.rig.state->accounts.unguarded().file, player) != nullptr;
    // Success needs the lock free and the account already gone from the list while the token read
    // still waits.
    lock_free = lock.owns_lock() && !listed;
    if (!lock_free) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(lock_free) << "the accounts lock is held while the secrets store waits";
  // No answer yet proves that the removal is still waiting on the secrets read.
  EXPECT_EQ(answered.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  release();
  const auto answer_deadline = std::chrono::steady_clock::now() + test::kPatience;
  while (answered.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready &&
         std::chrono::steady_clock::now() < answer_deadline) {
    // The answer is delivered through the GLib main context, so pending events are run without
    // blocking until none is left.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
  ASSERT_EQ(answered.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(answered.get(), R"({"ok":null})");
  EXPECT_EQ(s.rig.call("get_accounts"), R"({"ok":{"active":null,"accounts":[]}})");
}

TEST(AccountCommands, ATokenStoreFailureFailsTheRemovalOfAnAccountAlreadyGone) {
  SignInRig s(0);
  const auto player = *json::Uuid::parse(kPlayer);
  ASSERT_TRUE(s.rig.state->accounts.with([&](accounts::AccountsStore& a) { return accounts::accounts_upsert(a, player, "Max"); }));
  // A folder where the secrets file belongs cannot be read.
  std::filesystem::create_directories(fs::secrets_file(s.rig.data_dir));
  const std::string answer = s.rig.call("remove_account", fmt::format(R"({{"uuid":"{}"}})", kPlayer));
  EXPECT_NE(answer.find(R"({"err":{"code":"io")"), std::string::npos) << answer;
  EXPECT_EQ(s.rig.call("get_accounts"), R"({"ok":{"active":null,"accounts":[]}})");
  EXPECT_EQ(accounts_file_text(s.rig).find(kPlayer), std::string::npos) << accounts_file_text(s.rig);
}

TEST(AccountCommands, RemovingAnUnknownAccountStillClearsItsTokensAndLink) {
  SignInRig s(0);
  s.rig.call("add_offline_account", R"({"username":"Steve"})");
  const auto player = *json::Uuid::parse(kPlayer);
  // Stored tokens and three failures on the link, for a UUID that is not in the account list.
  ASSERT_TRUE(s.rig.state->launcher->secrets()->put(player, accounts::MicrosoftTokens{}));
  s.rig.state->launcher->account_links().entry(player)->failures = 3;

  // The removal still succeeds. It clears the tokens, so `get` returns an empty value, and resets
  // the failures to 0, while Steve stays active.
  EXPECT_EQ(s.rig.call("remove_account", fmt::format(R"({{"uuid":"{}"}})", kPlayer)), R"({"ok":null})");
  auto stored = s.rig.state->launcher->secrets()->get(player);
  ASSERT_TRUE(stored) << core_error_display(stored.error());
  EXPECT_FALSE(stored->has_value());
  EXPECT_EQ(s.rig.state->launcher->account_links().entry(player)->failures, 0u);
  EXPECT_EQ(s.rig.call("get_accounts"),
            fmt::format(R"({{"ok":{{"active":"{}","accounts":[{}]}}}})", offline_uuid("Steve"), offline_json("Steve")));
}

TEST(MicrosoftLogin, ASignInAddsTheAccountAndReportsIt) {
  SignInRig s(0);
  // The answer carries the device code and the links built from it, and the outcome arrives later
  // as one success event.
  EXPECT_EQ(s.rig.call("begin_microsoft_login"),
            R"({"ok":{"userCode":"5MTFVRR7","verificationUri":"https://www.microsoft.com/link",)"
            R"("directUri":"https://www.microsoft.com/link?otc=5MTFVRR7","expiresInSecs":900}})");
  ASSERT_TRUE(s.rig.desktop.wait_for_count(kMsLogin, 1));
  const std::string account = fmt::format(R"({{"kind":"microsoft","username":"Color_yr","uuid":"{}"}})", kPlayer);
  EXPECT_EQ(s.ms_login_events(), std::vector<std::string>{fmt::format(R"({{"state":"success","account":{}}})", account)});
  EXPECT_EQ(s.rig.call("get_accounts"), fmt::format(R"({{"ok":{{"active":"{}","accounts":[{}]}}}})", kPlayer, account));
  auto tokens = s.rig.state->launcher->secrets()->get(*json::Uuid::parse(kPlayer));
  ASSERT_TRUE(tokens) << core_error_display(tokens.error());
  EXPECT_TRUE(tokens->has_value());

  const std::string member = s.rig.call("get_tessaly_account", fmt::format(R"({{"uuid":"{}"}})", kPlayer));
  // rfind at position 0 tests that the answer begins with this text.
  EXPECT_EQ(member.rfind(R"({"ok":{"state":"member","profile":{"uuid":")", 0), 0u) << member;
}

TEST(MicrosoftLogin, AFailureAfterTheApprovalIsAnErrorEvenWhenCancelledOrReplaced) {
  // The replacing attempt is approved and fails the same way: it is told too.
  for (const auto& [after_approval, errors] : {std::pair{"cancel_microsoft_login", 1u}, {"begin_microsoft_login", 2u}}) {
    SCOPED_TRACE(after_approval);
    SignInRig s(0);
    // accounts.json cannot be written, and the profile answers once the attempt was cancelled or replaced.
    std::filesystem::create_directories(fs::accounts_file(s.rig.data_dir) / "taken");
    const auto& world = s.fake.world();
    // The profile reply is held back three seconds, so the cancel or the replacing begin lands
    // after the approval while the profile is still pending.
    s.fake.script(Service::Profile, {Reply::json(json::write_compact(json::Value::object(
                                                     {{"id", world.profile_id}, {"name", world.profile_name}})))
                                         .delay_head(std::chrono::seconds(3))});
    ASSERT_NE(s.rig.call("begin_microsoft_login").find(R"("ok")"), std::string::npos);
    // The cancel or replace is sent only once the profile request has arrived.
    ASSERT_TRUE(s.fake.server().wait_for_count("/minecraft/profile", 1));
    s.rig.call(after_approval);
    EXPECT_TRUE(s.rig.desktop.wait_for_count(kMsLogin, errors));
    const auto events = s.ms_login_events();
    ASSERT_EQ(events.size(), errors);
    for (const std::string& event : events) EXPECT_EQ(event.rfind(R"({"state":"error")", 0), 0u) << event;
  }
}

TEST(MicrosoftLogin, ARefusalOnMicrosoftsPageIsReportedAsAnError) {
  SignInRig s(0);
  // The first poll answers that the user declined, which becomes a single error event and adds no
  // account.
  s.fake.script(Service::DevicePoll, {FakeMicrosoft::token_error("authorization_declined")});
  EXPECT_EQ(s.rig.call("begin_microsoft_login").rfind(R"({"ok":{"userCode")", 0), 0u);
  ASSERT_TRUE(s.rig.desktop.wait_for_count(kMsLogin, 1));
  EXPECT_EQ(s.ms_login_events(),
            std::vector<std::string>{
                R"({"state":"error","error":{"code":"account","message":"account error: Connexion refusée sur la page Microsoft."}})"});
  EXPECT_EQ(s.rig.call("get_accounts"), R"({"ok":{"active":null,"accounts":[]}})");
}

TEST(MicrosoftLogin, CancellingEndsTheLiveAttemptWithOneEvent) {
  // With a 60-second interval the cancel comes before any poll, so the poll count stays 0. A
  // cancel with no live attempt, or after one has ended, answers ok and emits nothing.
  SignInRig s(60);
  EXPECT_EQ(s.rig.call("cancel_microsoft_login"), R"({"ok":null})");  // nothing alive: nothing happens
  s.rig.call("begin_microsoft_login");
  EXPECT_EQ(s.rig.call("cancel_microsoft_login"), R"({"ok":null})");
  ASSERT_TRUE(s.rig.desktop.wait_for_count(kMsLogin, 1));
  EXPECT_EQ(s.rig.call("cancel_microsoft_login"), R"({"ok":null})");
  // Joins every task before the events are read, so no late event can slip in.
  s.rig.stop();  // every task has ended
  EXPECT_EQ(s.ms_login_events(), std::vector<std::string>{R"({"state":"cancelled"})"});
  EXPECT_EQ(s.fake.count(Service::DevicePoll), 0u);
}

// Neither the install nor the sign-in's next poll (an hour away) ends while the test runs. The test then
// keeps one of the two task threads busy itself, to the end: the page's "Arrêter" is answered only on the
// other, so only when neither long wait holds a task thread.
TEST(LongWaits, AnInstallAndASignInLeaveATwoThreadTaskPoolFreeForThePage) {
  // With a one-hour poll interval and an install that sleeps an hour on its cancel token, both
  // long waits are under way before the test takes a thread. If either wait held one of the two
  // task threads, the posted task could not start and `held` would time out.
  SignInRig s(3600);
  s.rig.task_threads = 2;
  s.rig.restart();
  std::latch installing(1);
  // The latch lets the test go on only once the install has started its wait.
  s.rig.games.install = [&](const modes::GameMode&, install::ProgressSink) -> Status {
    installing.count_down();
    s.rig.state->launcher->current_install_token().cancel.sleep_for(std::chrono::hours(1));
    return fail(error::Cancelled{});
  };
  ASSERT_EQ(s.rig.call("install", R"({"modeId":"alpha"})"), R"({"ok":null})");
  installing.wait();
  ASSERT_NE(s.rig.call("begin_microsoft_login").find(R"("ok")"), std::string::npos);

  auto holding = std::make_shared<std::promise<void>>();
  auto held = holding->get_future();
  // The posted task holds its thread until shutdown, so "stop_game" must be answered on the one
  // thread that is left.
  s.rig.app->runtime.tasks().post([holding, &shutdown = s.rig.app->runtime.shutdown()] {
    holding->set_value();
    shutdown.sleep_for(std::chrono::hours(1));
  });
  ASSERT_EQ(held.wait_for(test::kPatience), std::future_status::ready) << "no task thread was free";
  EXPECT_EQ(s.rig.call("stop_game"), R"({"ok":null})");
}

TEST(MicrosoftLogin, AReplacedAttemptEndsSilently) {
  SignInRig s(60);
  s.rig.call("begin_microsoft_login");
  // The second begin replaces the first, and two device code requests reach the server. The
  // replaced attempt emits nothing, so the later cancel gives the only event.
  s.rig.call("begin_microsoft_login");
  EXPECT_EQ(s.fake.count(Service::DeviceCode), 2u);
  s.rig.call("cancel_microsoft_login");
  ASSERT_TRUE(s.rig.desktop.wait_for_count(kMsLogin, 1));
  s.rig.stop();
  EXPECT_EQ(s.ms_login_events(), std::vector<std::string>{R"({"state":"cancelled"})"});
}

TEST(MicrosoftLogin, AFailedStartLeavesTheEarlierAttemptAlive) {
  SignInRig s(60);
  s.rig.call("begin_microsoft_login");
  for (const auto& [status, text] : {std::pair{429, "429 Too Many Requests"}, std::pair{500, "500 Internal Server Error"}}) {
    s.fake.script(Service::DeviceCode, {Reply::status_only(status)});
    // The x delimiter is needed because the expected text contains a closing parenthesis followed
    // by a quote. A failed begin leaves the earlier attempt live and emits no event.
    EXPECT_EQ(s.rig.call("begin_microsoft_login"),
              fmt::format(R"x({{"err":{{"code":"account","message":"account error: Microsoft device code request failed ({})"}}}})x",
                          text));
  }
  EXPECT_TRUE(s.rig.desktop.events_named(kMsLogin).empty());
  s.rig.call("cancel_microsoft_login");  // the first attempt is still the live one
  ASSERT_TRUE(s.rig.desktop.wait_for_count(kMsLogin, 1));
  EXPECT_EQ(s.ms_login_events(), std::vector<std::string>{R"({"state":"cancelled"})"});
}

TEST(TessalyAccount, OfflineAndUnknownAccounts) {
  SignInRig s(0);
  s.rig.call("add_offline_account", R"({"username":"Steve"})");
  // An offline account answers "offline" and an unlisted UUID answers unknown_account, and the
  // zero request total shows that neither reaches the server.
  EXPECT_EQ(s.rig.call("get_tessaly_account", fmt::format(R"({{"uuid":"{}"}})", offline_uuid("Steve"))),
            R"({"ok":{"state":"offline"}})");
  EXPECT_EQ(s.rig.call("get_tessaly_account", fmt::format(R"({{"uuid":"{}"}})", kPlayer)),
            fmt::format(R"({{"err":{{"code":"unknown_account","message":"no account {}"}}}})", kPlayer));
  EXPECT_EQ(s.fake.server().total_count(), 0u);
}

TEST(TrimWhiteSpace, UnicodeWhiteSpaceAtBothEnds) {
  // Em space, ideographic space and newline are trimmed at both ends, while inner spaces stay.
  EXPECT_EQ(trim_white_space(" \t\u00a0Steve\u2003\u3000\n"), "Steve");
  EXPECT_EQ(trim_white_space("St eve"), "St eve");
  EXPECT_EQ(trim_white_space("\u200bSteve"), "\u200bSteve");  // a zero-width space is not white space
  // The line separator counts as white space, so a text made only of white space trims to empty.
  EXPECT_EQ(trim_white_space(" \u2028 "), "");
}

}  // namespace
}  // namespace tess::shell::testing
