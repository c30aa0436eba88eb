#pragma once
// This launcher's other modes as game folders an import may read from: every catalog mode other than the
// current one whose instance folder exists, labelled with the launcher's own name and the mode's name.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "modes/records.hpp"

namespace tess::routines {

// One game folder found for an import: whose it is (the launcher's label, and the instance's label when
// that launcher keeps several) and where it is.
struct GameFolder {
  std::string launcher;
  std::filesystem::path path;
  std::optional<std::string> instance;

  friend bool operator==(const GameFolder&, const GameFolder&) = default;
};

// The label under which this launcher's own modes are offered.
inline constexpr std::string_view kOwnLauncherLabel = "Tessaly";

// A walk over the catalog's modes in catalog order. The modes must outlive the walk.
class OwnInstanceWalker {
 public:
  OwnInstanceWalker(std::filesystem::path data, std::span<const modes::GameMode> modes, std::string current_mode_id);

 private:
  friend std::optional<GameFolder> next_own_instance_source(OwnInstanceWalker& walker);

  std::filesystem::path data_;
  std::span<const modes::GameMode> modes_;
  std::string current_;
  std::size_t next_ = 0;
};

// The next mode other than the current one whose instance folder is a folder (links followed); a mode id
// that is not one plain name has no instance folder and is passed over. None once the modes are exhausted.
std::optional<GameFolder> next_own_instance_source(OwnInstanceWalker& walker);

}  // namespace tess::routines
