#include "shell/account_commands.hpp"

#include <fmt/format.h>

#include <array>
#include <optional>

#include "accounts/accounts_store.hpp"
#include "accounts/accounts_view.hpp"
#include "accounts/link.hpp"
#include "accounts/signin.hpp"
#include "shell/events.hpp"

namespace tess::shell {

namespace {

// The characters of Unicode's White_Space property, UTF-8 encoded.
constexpr std::array<std::string_view, 25> kWhiteSpace = {
    "\t",           "\n",           "\v",           "\f",           "\r",           " ",
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
    "\xE3\x80\x80"};

CommandAnswer null_answer() { return std::string("null"); }

CommandAnswer status_answer(const Status& status) {
  if (!status) return std::unexpected(command_error_from_core(status.error()));
  return null_answer();
}

accounts::SharedAccounts shared_accounts(AppState& state) {
  return accounts::SharedAccounts{state.accounts.mutex(), state.accounts.unguarded()};
}

// The poll of one attempt, to its end. A poll that ends without tokens reports its failure or cancellation
// only when no newer attempt took this one's place. Once the player has approved, the outcome is always
// told: the account, or why it could not be kept ("error", even after a cancel or a replacement).
void run_ms_login_attempt(App& app, const MsLoginAttempts::Attempt& attempt, const accounts::DeviceCodeView& view) {
  auto& launcher = *app.state.launcher;
  auto token = accounts::poll_device_code(launcher.net(), launcher.endpoints().microsoft, view, attempt.cancel);
  if (!token) {
    if (!app.state.ms_login.finish(attempt.id)) return;
    if (attempt.cancel.is_cancelled()) {
      emit_ms_login(app, MsLoginEvent{MsLoginCancelled{}});
    } else {
      emit_ms_login(app, MsLoginEvent{MsLoginError{command_error_from_core(token.error())}});
    }
    return;
  }
  auto signed_in = accounts::complete_microsoft_sign_in(launcher, shared_accounts(app.state), *token);
  (void)app.state.ms_login.finish(attempt.id);
  if (signed_in) {
    emit_ms_login(app, MsLoginEvent{MsLoginSuccess{std::move(*signed_in)}});
  } else {
    emit_ms_login(app, MsLoginEvent{MsLoginError{command_error_from_core(signed_in.error())}});
  }
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  for (bool trimmed = true; trimmed;) {
    trimmed = false;
    for (std::string_view space : kWhiteSpace) {
      if (text.starts_with(space)) {
        text.remove_prefix(space.size());
        trimmed = true;
      }
      if (text.ends_with(space)) {
        text.remove_suffix(space.size());
        trimmed = true;
      }
    }
  }
  return text;
}

CommandAnswer get_accounts(App& app) {
  const auto view = app.state.accounts.with([](const accounts::AccountsStore& s) { return accounts::accounts_view(s.file); });
  return json::write_compact(view);
}

CommandAnswer set_active_account(App& app, const json::Uuid& uuid) {
  return status_answer(
      app.state.accounts.with([&](accounts::AccountsStore& s) { return accounts::accounts_set_active(s, uuid); }));
}

CommandAnswer add_offline_account(App& app, std::string_view username) {
  const auto added = app.state.accounts.with(
      [name = trim_white_space(username)](accounts::AccountsStore& s) { return accounts::accounts_add_offline(s, name); });
  if (!added) return std::unexpected(command_error_from_core(added.error()));
  return json::write_compact(*added);
}

CommandAnswer remove_account(App& app, const json::Uuid& uuid) {
  bool has_tokens = true;  // an unlisted account may still have tokens left behind: they go too
  const Status removed = app.state.accounts.with([&](accounts::AccountsStore& s) -> Status {
    if (const accounts::Account* account = accounts::find_account(s.file, uuid)) {
      has_tokens = account->kind != accounts::AccountKind::Offline;
    }
    return accounts::accounts_remove(s, uuid);
  });
  if (!removed) return status_answer(removed);
  app.state.launcher->account_links().forget(uuid);
  if (!has_tokens) return null_answer();
  return status_answer(app.state.launcher->secrets()->remove(uuid));
}

CommandAnswer begin_microsoft_login(App& app) {
  auto& launcher = *app.state.launcher;
  auto view = accounts::request_device_code(launcher.net(), launcher.endpoints().microsoft);
  if (!view) return std::unexpected(command_error_from_core(view.error()));
  const auto attempt = app.state.ms_login.begin(app.runtime.shutdown());
  app.runtime.blocking().post([&app, attempt, code = *view]() { run_ms_login_attempt(app, attempt, code); });
  return accounts::device_code_page_json(*view);
}

CommandAnswer cancel_microsoft_login(App& app) {
  app.state.ms_login.cancel();
  return null_answer();
}

CommandAnswer get_tessaly_account(App& app, const json::Uuid& uuid) {
  const auto account = app.state.accounts.with([&](const accounts::AccountsStore& s) -> std::optional<accounts::Account> {
    const accounts::Account* found = accounts::find_account(s.file, uuid);
    return found == nullptr ? std::nullopt : std::optional(*found);
  });
  if (!account) return std::unexpected(command_error("unknown_account", fmt::format("no account {}", uuid.to_string())));
  const auto link = accounts::fetch_tessaly_account(*app.state.launcher, *account);
  if (!link) return std::unexpected(command_error_from_core(link.error()));
  return json::write_compact(*link);
}

}  // namespace tess::shell
