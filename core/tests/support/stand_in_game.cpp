#include "support/stand_in_game.hpp"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tess::test {

namespace {

// The real executable of a program found on PATH, links resolved.
std::filesystem::path find_on_path(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "/usr/bin:/bin";
  while (!dirs.empty()) {
    std::size_t colon = dirs.find(':');
    std::filesystem::path candidate = std::filesystem::path(dirs.substr(0, colon)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return std::filesystem::canonical(candidate);
    dirs = colon == std::string_view::npos ? std::string_view{} : dirs.substr(colon + 1);
  }
  throw std::runtime_error(std::string(name) + " not found on PATH (scripts/setup installs default-jdk-headless)");
}

std::string quoted(const std::filesystem::path& p) {
  std::string out = "'";
  for (char c : p.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

void compile_stand_in_game(const std::filesystem::path& classes_dir) {
  std::filesystem::create_directories(classes_dir);
  std::filesystem::path source = std::filesystem::path(TESS_SOURCE_DIR) / "core/tests/support/game/StandInGame.java";
  std::string command = quoted(find_on_path("javac")) + " -encoding UTF-8 -d " + quoted(classes_dir) + " " + quoted(source);
  int status = std::system(command.c_str());
  if (status != 0) throw std::runtime_error("javac failed: " + command);
}

std::filesystem::path make_fake_java_runtime(const std::filesystem::path& runtime_dir) {
  std::filesystem::path java = runtime_dir / "bin/java";
  std::filesystem::create_directories(java.parent_path());
  {
    std::ofstream script(java);
    script << "#!/bin/sh\nexec " << quoted(find_on_path("java")) << " \"$@\"\n";
  }
  std::filesystem::permissions(java, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                         std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                         std::filesystem::perms::others_exec);
  std::ofstream(runtime_dir / ".version") << "17.0.15\n";
  return java;
}

std::string stand_in_java_script(const std::filesystem::path& classes_dir, const std::filesystem::path& script) {
  return "#!/bin/sh\n"
         "n=$#\n"
         "state=options\n"
         "for arg in \"$@\"; do\n"
         "  case \"$state:$arg\" in\n"
         "    options:-cp) state=classpath ;;\n"
         "    classpath:*) arg=" + quoted(classes_dir) + "; state=main ;;\n"
         "    main:-*) ;;\n"
         "    main:*) arg=" + std::string(kStandInMainClass) + "; state=game ;;\n"
         "  esac\n"
         "  set -- \"$@\" \"$arg\"\n"
         "done\n"
         "shift \"$n\"\n"
         "exec " + quoted(find_on_path("java")) +
         (script.empty() ? std::string() : " " + quoted(std::filesystem::path("-Dstand-in.script=" + script.string()))) + " \"$@\"\n";
}

}  // namespace tess::test
