#include "launcher/launcher.hpp"

namespace tess::launcher {

Launcher::Launcher(std::filesystem::path data_dir, std::shared_ptr<accounts::SecretStore> secrets, net::NetContext net,
                   LauncherSettings settings)
    : data_dir_(std::move(data_dir)),
      secrets_(std::move(secrets)),
      net_(std::move(net)),
      endpoints_(std::move(settings.endpoints)),
      platform_(std::move(settings.platform)) {}

net::NetContext Launcher::current_install_token() {
  std::lock_guard guard(install_token_lock_);
  return net::NetContext{net_.client, install_token_};
}

void Launcher::cancel_install() {
  std::lock_guard guard(install_token_lock_);
  install_token_.cancel();
  install_token_ = rt::CancelToken();
}

std::unique_ptr<Launcher> build_launcher(std::filesystem::path data_dir, std::shared_ptr<accounts::SecretStore> secrets,
                                         LauncherSettings settings) {
  net::NetContext net = net::http_client(settings.client);
  return std::make_unique<Launcher>(std::move(data_dir), std::move(secrets), std::move(net), std::move(settings));
}

Result<std::unique_ptr<Launcher>> open_launcher(const std::filesystem::path& data_dir, LauncherSettings settings) {
  auto secrets = accounts::open_secrets_store(data_dir);
  if (!secrets) return fail(std::move(secrets.error()));
  return build_launcher(data_dir, std::move(*secrets), std::move(settings));
}

}  // namespace tess::launcher
