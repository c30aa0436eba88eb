#include "pipeline/saved_install.hpp"

#include <system_error>

#include "fs/data_dir.hpp"
#include "install/layout.hpp"
#include "install/marker.hpp"
#include "install/merge.hpp"
#include "install/version_file.hpp"
#include "install/version_files.hpp"
#include "instance/record.hpp"
#include "launcher/launcher.hpp"
#include "mods/fabric_profile.hpp"
#include "mods/mods_files.hpp"

namespace tess::pipeline {

namespace {

using Answer = Result<std::optional<install::PreparedVersion>>;

constexpr std::string_view kFabricKind = "fabric";

bool exists_as_file(const std::filesystem::path& file) {
  std::error_code ec;
  return std::filesystem::is_regular_file(file, ec);
}

// The asset objects are complete when the marker beside the index vouches for this very index.
bool assets_complete(const std::filesystem::path& data, const install::AssetIndexRef& index) {
  Result<std::filesystem::path> index_file = install::asset_index_path(data, index.id);
  if (!index_file) return false;
  std::optional<std::string> marker = install::read_marker_text(install::asset_marker_path(*index_file));
  return marker && *marker == index.sha1;
}

}  // namespace

Answer prepared_from_saved(launcher::Launcher& launcher, const modes::GameMode& mode) {
  const std::filesystem::path& data = launcher.data_dir();
  const std::optional<install::PreparedVersion> incomplete;

  auto record = instance::load_instance_record(data, mode.id);
  if (!record) return fail(record.error());
  if (!*record || (*record)->minecraft != mode.minecraft) return incomplete;

  auto lock_file = fs::mods_lock_file(data, mode.id);
  if (!lock_file) return fail(lock_file.error());
  auto lock = mods::load_mods_lock(*lock_file);
  if (!lock) return fail(lock.error());
  if (!*lock || (*lock)->minecraft != mode.minecraft || (*lock)->loader.kind != kFabricKind) return incomplete;

  auto version_file = fs::version_json_file(data, mode.minecraft);
  if (!version_file) return incomplete;
  std::optional<install::VersionJson> version = install::load_saved_version_json(*version_file);
  if (!version) return incomplete;

  auto client_jar = fs::client_jar_file(data, mode.minecraft);
  if (!client_jar || !exists_as_file(*client_jar)) return incomplete;

  std::optional<std::filesystem::path> java =
      fs::installed_java_executable(data, version->java_version.component, launcher.platform());
  if (!java) return incomplete;

  // A saved version whose library paths cannot be placed is left for the pipeline to judge afresh.
  auto files = install::collect_version_files(data, launcher.platform(), *version);
  if (!files) return incomplete;
  for (const std::filesystem::path& jar : files->classpath) {
    if (!exists_as_file(jar)) return incomplete;
  }
  if (files->logging_config && !exists_as_file(*files->logging_config)) return incomplete;

  if (!assets_complete(data, version->asset_index)) return incomplete;

  std::optional<install::FabricProfile> profile =
      mods::load_saved_fabric_profile(data, mode.minecraft, (*lock)->loader.version);
  if (!profile || profile->inherits_from != mode.minecraft) return incomplete;

  auto merged = install::merge_loader_profile(
      install::PreparedVersion{std::move(*version), std::move(*client_jar), std::move(*java),
                               std::move(files->classpath), std::move(files->logging_config)},
      *profile, data);
  if (!merged) return fail(merged.error());
  for (const std::filesystem::path& jar : merged->classpath) {
    if (!exists_as_file(jar)) return incomplete;
  }
  return std::optional<install::PreparedVersion>(std::move(*merged));
}

}  // namespace tess::pipeline
