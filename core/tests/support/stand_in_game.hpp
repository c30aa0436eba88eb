#pragma once
// The stand-in game of the launch tests: a small Java program (support/game/StandInGame.java) compiled with
// the machine's JDK, and a fake Java runtime folder whose bin/java runs the machine's real JVM, so a game
// really starts from the launcher's command line. See the Java source for the script it follows.

#include <filesystem>
#include <string>

namespace tess::test {

inline constexpr const char* kStandInMainClass = "StandInGame";

// Compiles the stand-in game into `classes_dir` (created); throws when javac fails.
void compile_stand_in_game(const std::filesystem::path& classes_dir);

// Lays out a Java runtime under `runtime_dir` (its ".version" marker and bin/java, a script that runs the
// real JVM in its own place, so the game keeps the process id the launcher started) and gives bin/java.
std::filesystem::path make_fake_java_runtime(const std::filesystem::path& runtime_dir);

// The text of a bin/java for a runtime that an install downloads: it runs the real JVM with the stand-in game
// in place of whatever the launch names (the class path after "-cp" becomes `classes_dir`, the first
// argument after it that is no option becomes the stand-in's main class, in the command line or in the
// argument file that a Java 9 launch passes), so a launch of an installed version, loader included, starts
// the stand-in. `script`, when given, is what the stand-in follows when its game folder has no script of
// its own.
std::string stand_in_java_script(const std::filesystem::path& classes_dir, const std::filesystem::path& script = {});

}  // namespace tess::test
