/*
 * Builds the launcher state and handles its cancellation tokens. `open_launcher` opens the secrets
 * store and returns any failure, while `build_launcher` takes a store the caller already holds and
 * stops the program on failure; both go through `assemble`, which loads the catalog before making
 * the HTTP client. The shutdown token lives in `net_` and the install token is made as its child.
 * Every read or swap of either token happens under `tokens_lock_`, so no caller can see one token
 * replaced and the other not yet.
 */
#include "launcher/launcher.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>

#include "fs/data_dir.hpp"

namespace tess::launcher {
namespace {

Result<modes::ModeCatalog> open_catalog(const std::filesystem::path& data_dir, const LauncherSettings& settings) {
  // A key given in the settings replaces the build's key. Only the build's key can fail to load.
  auto key = settings.catalog_key ? Result<modes::VerifyingKey>(*settings.catalog_key) : modes::modes_public_key();
  if (!key) return fail(std::move(key.error()));
  return modes::load_mode_catalog(settings.service_root, fs::modes_cache_file(data_dir), *key);
}

Result<std::unique_ptr<Launcher>> assemble(std::filesystem::path data_dir,
                                           std::shared_ptr<accounts::SecretStore> secrets,
                                           LauncherSettings settings) {
  auto catalog = open_catalog(data_dir, settings);
  if (!catalog) return fail(std::move(catalog.error()));
  net::NetContext net = net::http_client(settings.client);
  // `settings` is moved only here, after `open_catalog` has finished reading it by reference.
  return std::make_unique<Launcher>(std::move(data_dir), std::move(secrets), std::move(net), std::move(settings),
                                    std::move(*catalog));
}

}  // namespace

// `art_cache_` reads the member `data_dir_`, not the moved-from parameter, and `install_token_`
// reads `net_`. This works because both members are declared after the ones they read.
Launcher::Launcher(std::filesystem::path data_dir, std::shared_ptr<accounts::SecretStore> secrets, net::NetContext net,
                   LauncherSettings settings, modes::ModeCatalog catalog)
    : data_dir_(std::move(data_dir)),
      secrets_(std::move(secrets)),
      net_(std::move(net)),
      endpoints_(std::move(settings.endpoints)),
      platform_(std::move(settings.platform)),
      catalog_(std::move(catalog)),
      art_cache_(fs::art_cache_dir(data_dir_), settings.service_root),
      install_token_(net_.cancel.child()) {}

// Uses the default context, so `shut_down` also cancels a refresh that is running.
Result<bool> Launcher::refresh_catalog() { return modes::refresh_mode_catalog(catalog_, net()); }

void Launcher::prefetch_art() const { modes::prefetch_mode_art(art_cache_, net(), modes::catalog_snapshot(catalog_)); }

void Launcher::prune_art() const { modes::prune_art_cache(art_cache_, modes::catalog_snapshot(catalog_)); }

Result<modes::ArtPicture> Launcher::mode_art(std::string_view url) const {
  return modes::fetch_catalog_art(art_cache_, net(), modes::catalog_snapshot(catalog_), url);
}

// Returns a copy taken under the lock, because `resume` can replace `net_.cancel` at the same
// time.
net::NetContext Launcher::net() const {
  std::lock_guard guard(tokens_lock_);
  return net_;
}

net::NetContext Launcher::current_install_token() {
  std::lock_guard guard(tokens_lock_);
  return net::NetContext{net_.client, install_token_};
}

// The old token is cancelled before its replacement is stored. Callers of `current_install_token`
// after this see only the fresh token.
void Launcher::cancel_install() {
  std::lock_guard guard(tokens_lock_);
  install_token_.cancel();
  install_token_ = net_.cancel.child();
}

void Launcher::shut_down() { net().cancel.cancel(); }

// A new install token is needed too, because the old one is a child of the cancelled shutdown
// token.
void Launcher::resume() {
  std::lock_guard guard(tokens_lock_);
  net_.cancel = rt::CancelToken();
  install_token_ = net_.cancel.child();
}

bool Launcher::is_shut_down() const {
  std::lock_guard guard(tokens_lock_);
  return net_.cancel.is_cancelled();
}

// Catalog failure here comes only from the build itself, so the message goes to stderr and the
// program aborts instead of returning an error.
std::unique_ptr<Launcher> build_launcher(std::filesystem::path data_dir, std::shared_ptr<accounts::SecretStore> secrets,
                                         LauncherSettings settings) {
  auto launcher = assemble(std::move(data_dir), std::move(secrets), std::move(settings));
  if (!launcher) {
    fmt::print(stderr, "{}\n", core_error_display(launcher.error()));
    std::abort();
  }
  return std::move(*launcher);
}

Result<std::unique_ptr<Launcher>> open_launcher(const std::filesystem::path& data_dir, LauncherSettings settings) {
  auto secrets = accounts::open_secrets_store(data_dir);
  if (!secrets) return fail(std::move(secrets.error()));
  return assemble(data_dir, std::move(*secrets), std::move(settings));
}

}  // namespace tess::launcher
