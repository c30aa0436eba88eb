#include "options/sources.hpp"

#include <algorithm>
#include <fmt/format.h>

#include "fs/data_dir.hpp"
#include "imports/file_time.hpp"
#include "imports/game_folders.hpp"
#include "imports/text.hpp"
#include "options/seed.hpp"

namespace tess::options {

namespace {

constexpr std::string_view kOptionsFileName = "options.txt";
constexpr std::string_view kLanguagePrefix = "lang:";

void sort_newest_first(std::vector<OptionsSource>& list) {
  std::ranges::stable_sort(list, std::ranges::greater{}, &OptionsSource::modified_ms);
}

}  // namespace

std::optional<std::string> options_language(std::string_view text) {
  for (const std::string_view line : imports::split_lines(text)) {
    if (line.size() > 4 && line.starts_with(kLanguagePrefix)) {
      return std::string(imports::trim(line.substr(kLanguagePrefix.size())));
    }
  }
  return std::nullopt;
}

void options_source_entry(std::vector<OptionsSource>& list, std::string_view source, std::optional<std::string> profile,
                          const path& file) {
  std::error_code ec;
  const auto status = std::filesystem::status(file, ec);
  if (ec || !std::filesystem::is_regular_file(status)) return;
  const auto size = std::filesystem::file_size(file, ec);
  if (ec || size == 0) return;
  const auto written = std::filesystem::last_write_time(file, ec);
  OptionsSource entry{std::string(source), std::move(profile), file.native(), ec ? 0 : imports::unix_ms(written),
                      std::nullopt};
  if (auto text = read_text_lossy(file)) entry.language = options_language(*text);
  list.push_back(std::move(entry));
}

std::vector<OptionsSource> list_options_sources(const system::KnownFolders& folders, const path& data_dir,
                                                std::span<const modes::GameMode> modes,
                                                std::string_view current_mode_id) {
  std::vector<OptionsSource> others;
  for (imports::GameFolder& folder : imports::find_other_launchers(folders)) {
    options_source_entry(others, folder.launcher, std::move(folder.instance), folder.path / kOptionsFileName);
  }
  sort_newest_first(others);

  std::vector<OptionsSource> own;
  for (const modes::GameMode& mode : modes) {
    if (mode.id == current_mode_id) continue;
    Result<path> instance = fs::instance_dir(data_dir, mode.id);
    if (!instance) continue;
    options_source_entry(own, routines::kOwnLauncherLabel, mode.name, *instance / kOptionsFileName);
  }
  sort_newest_first(own);

  others.insert(others.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
  sort_newest_first(others);
  return others;
}

Status copy_options_file(const system::KnownFolders& folders, const path& data_dir, const path& instance,
                         const path& source) {
  const path parent = source.parent_path();
  const auto offered_folder = [&] {
    if (parent == fs::shared_options_file(data_dir).parent_path()) return true;
    const std::vector<path> game_folders = imports::list_game_folders(data_dir, folders);
    return std::ranges::find(game_folders, parent) != game_folders.end();
  };
  const bool offered = source.filename() == kOptionsFileName && !parent.empty() && offered_folder();
  if (!offered) {
    return fail(invalid_data(
        fmt::format("{} is not an options file the launcher offered", imports::utf8_lossy(source.native()))));
  }
  return write_options_copy(instance, source);
}

}  // namespace tess::options
