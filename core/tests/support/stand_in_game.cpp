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
  // When PATH is unset, /usr/bin and /bin are searched.
  std::string_view dirs = path != nullptr ? path : "/usr/bin:/bin";
  while (!dirs.empty()) {
    std::size_t colon = dirs.find(':');
    std::filesystem::path candidate = std::filesystem::path(dirs.substr(0, colon)) / name;
    // The first executable match is taken and resolved through links; an empty PATH entry gives a
    // candidate relative to the working directory.
    if (::access(candidate.c_str(), X_OK) == 0) return std::filesystem::canonical(candidate);
    // With no colon left this was the last entry, and the loop ends.
    dirs = colon == std::string_view::npos ? std::string_view{} : dirs.substr(colon + 1);
  }
  throw std::runtime_error(std::string(name) + " not found on PATH (scripts/setup installs default-jdk-headless)");
}

std::string quoted(const std::filesystem::path& p) {
  std::string out = "'";
  // Wraps the path in single quotes and writes each quote as '\'' (close, escaped quote, reopen),
  // so the shell reads any path as one word.
  for (char c : p.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

void compile_stand_in_game(const std::filesystem::path& classes_dir) {
  std::filesystem::create_directories(classes_dir);
  std::filesystem::path source = std::filesystem::path(TESS_SOURCE_DIR) / "core/tests/support/game/StandInGame.java";
  std::string command = quoted(find_on_path("javac")) + " -encoding UTF-8 -d " + quoted(classes_dir) + " " + quoted(source);
  // std::system runs the command through the shell; any non-zero status, a failed shell included,
  // throws.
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
  // Owner gets all rights and group and others read and execute, so the launcher can run bin/java.
  std::filesystem::permissions(java, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                         std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                         std::filesystem::perms::others_exec);
  std::ofstream(runtime_dir / ".version") << "17.0.15\n";
  return java;
}

std::string stand_in_java_script(const std::filesystem::path& classes_dir, const std::filesystem::path& script) {
  // The option is quoted as one word, so a script path with spaces reaches the JVM as one system
  // property. An argument file is recognised only as the first argument; its branch execs before
  // the loop below runs.
  const std::string script_option =
      script.empty() ? std::string() : " " + quoted(std::filesystem::path("-Dstand-in.script=" + script.string()));
  // An argument file (one quoted argument per line) is rewritten the same way into a file of its own, which
  // the JVM reads by descriptor once its name is gone.
  const std::string rewrite_file =
      "case \"$1\" in\n"
      "  @*)\n"
      "    t=$(mktemp)\n"
      "    awk -v cp=" + quoted(std::filesystem::path("\"" + classes_dir.string() + "\"")) + " -v main='\"" + kStandInMainClass + "\"' '\n"
      "      state == \"classpath\" { print cp; state = \"main\"; next }\n"
      "      state == \"main\" && substr($0, 1, 2) != \"\\\"-\" { print main; state = \"game\"; next }\n"
      "      { if ($0 == \"\\\"-cp\\\"\") state = \"classpath\"; print }' \"${1#@}\" > \"$t\"\n"
      "    exec 3< \"$t\"\n"
      "    rm -f \"$t\"\n"
      "    exec " + quoted(find_on_path("java")) + script_option + " @/dev/fd/3\n"
      "    ;;\n"
      "esac\n";
  return "#!/bin/sh\n" + rewrite_file +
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
         "exec " + quoted(find_on_path("java")) + script_option + " \"$@\"\n";
}

}  // namespace tess::test
