#pragma once
// The shell rig with Modrinth on loopback, for the mods commands, and the files of the mode "alpha".

#include <filesystem>
#include <fstream>
#include <string>

#include "shell_rig.hpp"
#include "support/fake_modrinth.hpp"

namespace tess::shell::testing {

struct ModsShellRig {
  test::FakeModrinth modrinth;
  ShellRig rig{[this](launcher::LauncherSettings& settings) {
    settings.endpoints.modrinth_api_base = modrinth.api_base();
    settings.client.proxy = {};
  }};
  std::filesystem::path instance = rig.dir / "instances" / "alpha";

  void write(const std::filesystem::path& relative, const std::string& bytes) const {
    std::filesystem::create_directories((instance / relative).parent_path());
    std::ofstream(instance / relative, std::ios::binary) << bytes;
  }
  std::string read(const std::filesystem::path& relative) const {
    std::ifstream in(instance / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

// A mods.json entry as the launcher writes it.
inline std::string mod_entry(const std::string& project, const std::string& version, bool is_explicit = true,
                             const std::string& required_by = "[]") {
  return R"({"project":")" + project + R"(","slug":")" + project + R"(","name":"","description":"","iconUrl":null,)" +
         R"("version":")" + version + R"(","enabled":true,"explicit":)" + (is_explicit ? "true" : "false") +
         R"(,"requiredBy":)" + required_by + R"(,"metadataChecked":true})";
}

inline std::string mods_json(const std::string& entries) { return R"({"schema":1,"mods":[)" + entries + "]}"; }

}  // namespace tess::shell::testing
