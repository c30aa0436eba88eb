/*
 * Runs the vendor's install steps in a fixed order, each announced by report_stage before it
 * starts: the version description, the Java runtime its description names, the client jar, the
 * libraries, then the assets. The client jar and the library batch forward their counts through
 * one files_progress adapter, while the runtime and asset steps get the installation sink itself.
 * Every step returns its first error at once, so no later step runs on a partial result.
 * forget_install_markers clears the markers that the runtime and asset steps check.
 */
#include "install/game_files.hpp"

#include "fs/data_dir.hpp"
#include "install/assets.hpp"
#include "install/version_file.hpp"
#include "install/version_files.hpp"
#include "java/runtime.hpp"
#include "net/download.hpp"

namespace tess::install {

Result<PreparedVersion> install_game_files(const net::NetContext& ctx, const InstallEnv& env, std::string_view version,
                                     const ProgressSink& progress) {
  // Built once, so the client jar batch and the library batch both send their counts to the same
  // installation sink as "files" records.
  const net::ProgressSink batch_progress = files_progress(progress);

  report_stage(progress, InstallStage::ResolvingVersion);
  Result<VersionJson> description = resolve_version_json(ctx, env.data_dir, env.endpoints, version);
  if (!description) return fail(description.error());

  report_stage(progress, InstallStage::Java);
  Result<std::filesystem::path> java = java::ensure_java_runtime(ctx, env.data_dir, env.platform, env.endpoints,
                                                                 description->java_version.component, progress);
  if (!java) return fail(java.error());

  report_stage(progress, InstallStage::Client);
  Result<std::filesystem::path> client_jar = fs::client_jar_file(env.data_dir, version);
  if (!client_jar) return fail(client_jar.error());
  const DownloadInfo& client = description->downloads.client;
  // Wrapped as a span of one item, so the client jar goes through the same batch download and
  // progress path as the libraries.
  const net::DownloadItem client_item{client.url, *client_jar, client.sha1, client.size};
  if (Status ok = net::download_all(ctx, std::span(&client_item, 1), batch_progress); !ok) return fail(ok.error());

  report_stage(progress, InstallStage::Libraries);
  Result<VersionFiles> files = collect_version_files(env.data_dir, env.platform, *description);
  if (!files) return fail(files.error());
  if (Status ok = net::download_all(ctx, files->downloads, batch_progress); !ok) return fail(ok.error());

  report_stage(progress, InstallStage::Assets);
  if (Status ok = ensure_assets(ctx, env.data_dir, env.endpoints, *description, progress); !ok) {
    return fail(ok.error());
  }

  // The description, paths and library class path are moved out. They are not used after this
  // point.
  return PreparedVersion{std::move(*description), std::move(*client_jar), std::move(*java), std::move(files->classpath),
                   std::move(files->logging_config)};
}

Status forget_install_markers(const std::filesystem::path& data) {
  // Runtime markers go first. If deleting them fails, the asset markers are left in place and that
  // error is returned.
  if (Status ok = java::forget_runtime_markers(data); !ok) return ok;
  return forget_asset_markers(data);
}

}  // namespace tess::install
