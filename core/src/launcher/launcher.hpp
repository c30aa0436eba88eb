#pragma once
// The core's launcher state: built once while the application starts and shared by every command, task
// and background loop until the process ends. It holds where the launcher keeps its files, the one HTTP
// client with its default context, the web endpoints, the platform that version rules are checked
// against, the secrets store, the mode catalog with its art cache, what keeps work on a mode in order (one
// lock per mode and the install token that quitting and the purge cancel), and the limiter that every
// Modrinth request waits on.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "accounts/link_cache.hpp"
#include "accounts/secrets.hpp"
#include "endpoints/endpoints.hpp"
#include "error/core_error.hpp"
#include "launcher/mode_locks.hpp"
#include "modes/art_cache.hpp"
#include "modes/catalog.hpp"
#include "modes/service.hpp"
#include "modes/signature.hpp"
#include "mods/request_limiter.hpp"
#include "net/client.hpp"
#include "platform/platform.hpp"
#include "rt/cancel.hpp"

namespace tess::launcher {

// What the launcher reaches and runs as: the built-in values, or loopback fakes and another platform in
// tests.
struct LauncherSettings {
  endpoints::Endpoints endpoints = endpoints::build_endpoints(endpoints::Hosts::production());
  platform::Platform platform = platform::host_platform();
  net::ClientSettings client;
  // The network's launcher service (catalog, art, client mods), ending in "/", and the key its catalogs are
  // signed with (none: the key of the build).
  std::string service_root = modes::launcher_service_root();
  std::optional<modes::VerifyingKey> catalog_key;
};

class Launcher {
 public:
  Launcher(std::filesystem::path data_dir, std::shared_ptr<accounts::SecretStore> secrets, net::NetContext net,
           LauncherSettings settings, modes::ModeCatalog catalog);
  Launcher(const Launcher&) = delete;
  Launcher& operator=(const Launcher&) = delete;

  const std::filesystem::path& data_dir() const { return data_dir_; }
  const std::shared_ptr<accounts::SecretStore>& secrets() const { return secrets_; }
  // The default context: the shared client and the launcher's shutdown token, which `shut_down` cancels.
  net::NetContext net() const;
  const endpoints::Endpoints& endpoints() const { return endpoints_; }
  const platform::Platform& platform() const { return platform_; }

  // The modes on offer: the cached or built-in catalog loaded at start, replaced whole by each refresh that
  // brings a newer signed one. Readers take copies (`find_mode`, `catalog_snapshot`).
  const modes::ModeCatalog& catalog() const { return catalog_; }
  const modes::ArtCache& art_cache() const { return art_cache_; }

  // One refresh of the catalog from the launcher service: whether the mode list changed, or why it was not
  // refreshed (the held catalog then stays as it was). One refresh at a time.
  Result<bool> refresh_catalog();
  // Caches the art of every mode now held; a picture that cannot be fetched is logged and skipped.
  void prefetch_art() const;
  // Deletes cached art that no mode now held uses. Only after a successful refresh: a failed one says
  // nothing about what the network still names.
  void prune_art() const;
  // A picture for the page, only when a mode of the catalog names it: from the cache, else fetched once.
  Result<modes::ArtPicture> mode_art(std::string_view url) const;

  // Serialises the game token renewals of every account; held across their requests.
  std::mutex& renewal_lock() { return renewal_lock_; }
  // What the network account link remembers per account: sessions, the no-member answer, back-offs.
  accounts::AccountLinks& account_links() { return account_links_; }

  // The lock of a mode's instance: installs, repairs, background updates, launches, uninstalls and mods
  // resyncs of one mode take it and hold it for as long as they work on the instance.
  std::shared_ptr<std::mutex> instance_lock(std::string_view mode_id) { return instance_locks_.lock_for(mode_id); }
  // The lock of a mode's mods.json, held by every writer of that file from its read to its write, and by
  // whoever writes or removes the mode's mods.pending.
  std::shared_ptr<std::mutex> mods_file_lock(std::string_view mode_id) { return mods_file_locks_.lock_for(mode_id); }
  // How many times each mode's mods.pending was written in this run (mods/mods_files.hpp).
  ModeCounters& pending_marks() { return pending_marks_; }

  // The one limiter of every Modrinth request of the process.
  mods::RequestLimiter& modrinth_limiter() { return modrinth_limiter_; }

  // The shared client with the current install token, for an install that starts now.
  net::NetContext current_install_token();
  // Cancels the current install token, so every install holding it ends with `Cancelled` at its next wait,
  // and puts a fresh one in its place for installs that start later. Waits for nothing.
  void cancel_install();
  // Every request and install, running or to come, ends with `Cancelled` at its next wait (the program is
  // quitting or purging its data). Waits for nothing.
  void shut_down();
  // After `shut_down`, when the purge it was for failed: requests and installs that start from now on run.
  void resume();
  bool is_shut_down() const;

 private:
  std::filesystem::path data_dir_;
  std::shared_ptr<accounts::SecretStore> secrets_;
  net::NetContext net_;
  endpoints::Endpoints endpoints_;
  platform::Platform platform_;
  modes::ModeCatalog catalog_;
  modes::ArtCache art_cache_;
  std::mutex renewal_lock_;
  accounts::AccountLinks account_links_;
  ModeLocks instance_locks_;
  ModeLocks mods_file_locks_;
  ModeCounters pending_marks_;
  mods::RequestLimiter modrinth_limiter_{mods::kModrinthPermits, mods::kModrinthPageReadPermits};
  mutable std::mutex tokens_lock_;  // over the shutdown token (in `net_`) and the install token
  rt::CancelToken install_token_;   // a child of the shutdown token
};

// Assembles the launcher state around an opened secrets store: a new shared client, the endpoints and the
// platform of the settings, the catalog from its cache or the built-in manifest, no mode locks yet, and
// fresh shutdown and install tokens. The catalog fails to load only when the build's service root, key or built-in
// manifest is broken, which no run can mend: the program then stops with the reason.
std::unique_ptr<Launcher> build_launcher(std::filesystem::path data_dir,
                                         std::shared_ptr<accounts::SecretStore> secrets,
                                         LauncherSettings settings = {});

// Opens the secrets store of the data directory, then builds the launcher state; the store's failure
// (the Keyring error) or the catalog's is returned and no state exists.
Result<std::unique_ptr<Launcher>> open_launcher(const std::filesystem::path& data_dir, LauncherSettings settings = {});

}  // namespace tess::launcher
