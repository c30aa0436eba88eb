#include "routines/own_instances.hpp"

#include "fs/data_dir.hpp"

namespace tess::routines {

OwnInstanceWalker::OwnInstanceWalker(std::filesystem::path data, std::span<const modes::GameMode> modes,
                                     std::string current_mode_id)
    : data_(std::move(data)), modes_(modes), current_(std::move(current_mode_id)) {}

std::optional<GameFolder> next_own_instance_source(OwnInstanceWalker& walker) {
  while (walker.next_ < walker.modes_.size()) {
    const modes::GameMode& mode = walker.modes_[walker.next_++];
    if (mode.id == walker.current_) continue;
    Result<std::filesystem::path> folder = fs::instance_dir(walker.data_, mode.id);
    std::error_code ec;
    if (!folder || !std::filesystem::is_directory(*folder, ec)) continue;
    return GameFolder{std::string(kOwnLauncherLabel), std::move(*folder), mode.name};
  }
  return std::nullopt;
}

}  // namespace tess::routines
