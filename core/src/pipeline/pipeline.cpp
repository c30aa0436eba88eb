#include "pipeline/pipeline.hpp"

#include <fmt/format.h>

#include "install/game_files.hpp"
#include "install/merge.hpp"
#include "instance/record.hpp"
#include "launcher/launcher.hpp"
#include "mods/fabric_profile.hpp"
#include "mods/sync.hpp"
#include "platform/system_facts.hpp"

namespace tess::pipeline {

namespace {

// The data folder may not exist yet (a first install): the volume that will hold it answers.
Status check_free_space(const std::filesystem::path& data, std::string_view mode_id,
                        const FreeSpaceProbe& free_space) {
  auto record = instance::load_instance_record(data, mode_id);
  if (!record) return fail(record.error());
  const std::uint64_t need = *record ? kUpdateNeedMb : kFirstInstallNeedMb;
  if (std::optional<std::uint64_t> free = system::free_space_mb(data, free_space); free && *free < need) {
    return fail(error::DiskFull{need, *free});
  }
  return {};
}

}  // namespace

Result<install::PreparedVersion> install_instance(launcher::Launcher& launcher, const modes::GameMode& mode,
                                                  const install::ProgressSink& progress) {
  return install_instance(launcher, mode, progress, platform::free_space_bytes);
}

Result<install::PreparedVersion> install_instance(launcher::Launcher& launcher, const modes::GameMode& mode,
                                                  const install::ProgressSink& progress,
                                                  const FreeSpaceProbe& free_space) {
  const std::filesystem::path& data = launcher.data_dir();
  if (Status ok = check_free_space(data, mode.id, free_space); !ok) return fail(ok.error());
  const net::NetContext net = launcher.current_install_token();

  // A step whose request was cancelled may still go on from saved files, as it does when the network is
  // down; a cancel ends the run between steps all the same.
  const auto cancelled = [&net] { return net.cancel.is_cancelled(); };

  const install::InstallEnv env{data, launcher.platform(), launcher.endpoints().mojang};
  auto vanilla = install::install_game_files(net, env, mode.minecraft, progress);
  if (!vanilla) return fail(vanilla.error());
  if (cancelled()) return fail(error::Cancelled{});

  auto synced = mods::sync_mods(launcher, net, mode.id, mode.minecraft, mode.client_mod, progress);
  if (!synced) return fail(synced.error());
  if (cancelled()) return fail(error::Cancelled{});
  std::optional<install::FabricProfile> profile =
      mods::load_saved_fabric_profile(data, mode.minecraft, synced->loader_version);
  if (!profile) {
    return fail(error::Mods{fmt::format("the mods sync left no Fabric profile for {} {}", mode.minecraft,
                                        synced->loader_version)});
  }
  auto merged = install::merge_loader_profile(std::move(*vanilla), *profile, data);
  if (!merged) return fail(merged.error());

  if (Status ok = instance::mark_installed(data, mode.id, mode.minecraft); !ok) return fail(ok.error());
  return merged;
}

}  // namespace tess::pipeline
