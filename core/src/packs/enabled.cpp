#include "packs/enabled.hpp"

#include "imports/text.hpp"
#include "packs/records.hpp"

namespace tess::packs {

namespace {

// The trimmed value of the first "key=" line.
std::optional<std::string_view> property(std::span<const std::string_view> lines, std::string_view key) {
  for (const std::string_view line : lines) {
    if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=') {
      return imports::trim(line.substr(key.size() + 1));
    }
  }
  return std::nullopt;
}

std::optional<std::string> shader_pack_of(const std::filesystem::path& file, bool needs_switch) {
  const std::optional<std::string> text = imports::read_utf8_file(file);
  if (!text) return std::nullopt;
  const std::vector<std::string_view> lines = imports::split_lines(*text);
  const std::optional<std::string_view> pack = property(lines, "shaderPack");
  if (!pack || pack->empty() || *pack == "OFF") return std::nullopt;
  if (needs_switch && property(lines, "enableShaders") != std::string_view("true")) return std::nullopt;
  return std::string(*pack);
}

}  // namespace

std::optional<std::size_t> resource_packs_line(std::span<const std::string_view> lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].starts_with(kResourcePacksKey)) return i;
  }
  return std::nullopt;
}

std::vector<std::string> read_enabled_resource_packs(const std::filesystem::path& game_folder) {
  const std::optional<std::string> text = imports::read_utf8_file(game_folder / "options.txt");
  if (!text) return {};
  const std::vector<std::string_view> lines = imports::split_lines(*text);
  const std::optional<std::size_t> line = resource_packs_line(lines);
  if (!line) return {};
  auto list = read_string_list_json(imports::trim(lines[*line].substr(kResourcePacksKey.size())));
  if (!list) return {};
  std::vector<std::string> names;
  for (const std::string& entry : *list) {
    if (entry.starts_with(kPackEntryPrefix)) names.push_back(entry.substr(kPackEntryPrefix.size()));
  }
  return names;
}

std::optional<std::string> read_active_shader_pack(const std::filesystem::path& game_folder) {
  if (auto pack = shader_pack_of(game_folder / "config" / "iris.properties", true)) return pack;
  return shader_pack_of(game_folder / "optionsshaders.txt", false);
}

}  // namespace tess::packs
