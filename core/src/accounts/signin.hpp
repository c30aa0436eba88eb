#pragma once
// Microsoft sign-in through the device authorization grant: the launcher asks for a device code, the page
// shows the user code and its link, and the launcher polls the token endpoint until the player approves,
// refuses, the code expires or the attempt is cancelled. Approved tokens go through the Xbox Live chain;
// the game session is kept in the secrets store under the player's profile UUID and the account is added
// (or updated) and made active.
//
// The shell's attempt bookkeeping starts one attempt at a time: `request_device_code`, then on a worker
// `poll_device_code` with the attempt's cancel token and `complete_microsoft_sign_in`, so that a failure
// after the player approved is told apart from the poll's. `sign_in_with_device_code` runs them all in a
// row for callers that need no bookkeeping.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "accounts/accounts_store.hpp"
#include "accounts/microsoft_records.hpp"
#include "accounts/records.hpp"
#include "accounts/signin_clock.hpp"
#include "endpoints/endpoints.hpp"
#include "error/core_error.hpp"
#include "launcher/launcher.hpp"
#include "net/client.hpp"
#include "rt/cancel.hpp"

namespace tess::accounts {

// A started attempt. The device code and the interval stay on the native side.
struct DeviceCodeView {
  std::string user_code;
  std::string verification_uri;
  std::string direct_uri;  // the verification page with the user code filled in
  std::string device_code;
  std::uint64_t expires_in_secs = 0;
  std::uint64_t interval_secs = 0;
};

// The page form of a started attempt: {"userCode", "verificationUri", "directUri", "expiresInSecs"}.
std::string device_code_page_json(const DeviceCodeView& view);

// The accounts list as the application state shares it: the store and the mutex that guards it.
struct SharedAccounts {
  std::mutex& mutex;
  AccountsStore& store;
};

// The start request. A status outside 2xx is the Account error "Microsoft device code request failed
// ({status})".
Result<DeviceCodeView> request_device_code(const net::NetContext& ctx, const endpoints::MicrosoftEndpoints& endpoints);

// Polls the token endpoint, one interval after the start and then once per interval, until tokens come or
// the attempt ends: refused, expired, cancelled (seen only during the pauses) or any other error code.
// Transport failures, unreadable 2xx replies and 5xx answers are retried with a warning.
Result<MsaToken> poll_device_code(const net::NetContext& ctx, const endpoints::MicrosoftEndpoints& endpoints,
                                  const DeviceCodeView& view, const rt::CancelToken& cancel,
                                  const Clock& clock = system_clock());

// Runs the Xbox Live chain for approved tokens, stores the game session in the secrets store, then adds
// or updates the account under the accounts mutex and makes it active. Not cancellable.
Result<Account> complete_microsoft_sign_in(launcher::Launcher& launcher, SharedAccounts accounts,
                                           const MsaToken& token, const Clock& clock = system_clock());

// The whole sign-in: the start request, `on_code` with the view to show, then the poll and completion.
Result<Account> sign_in_with_device_code(launcher::Launcher& launcher, SharedAccounts accounts,
                                         const std::function<void(const DeviceCodeView&)>& on_code,
                                         const rt::CancelToken& cancel, const Clock& clock = system_clock());

}  // namespace tess::accounts
