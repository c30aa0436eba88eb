/*
 * Checks that build_launch_command turns a test launch request into the program, working folder,
 * environment overrides and an ordered argument list. It also checks that the builder reports two
 * errors: a classpath separator inside a path, and a natives folder it cannot create. Further
 * tests cover the helpers used on a built command: moving the arguments into a Java argument file
 * depending on the runtime version, filling ${name} placeholders, detecting the quick-play feature
 * rule, and adding a UTF-8 locale for a non-ASCII data folder. Each launch test builds its request
 * inside a fresh temporary folder, so every path in the expected arguments is derived from that
 * folder.
 */
#include "launch/command.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "build_settings/version.hpp"
#include "launch/environment.hpp"
#include "launch/support.hpp"
#include "support/temp_dir.hpp"

namespace tess::launch {
namespace {

using ::testing::ElementsAreArray;

// The expected list fixes both content and order: heap and encoding switches, the version's JVM
// list, classpath, logging, main class, then the game arguments with placeholders filled.
TEST(LaunchCommand, RealVersionGivesTheArgumentsInTheirOrder) {
  test::TempDir dir;
  const auto data = dir.path();
  const auto request = fixture::request_in(data);
  auto command = build_launch_command(request);
  // On failure the error display is streamed, so the cause shows in the test output.
  ASSERT_TRUE(command) << core_error_display(command.error());

  const std::string natives = (request.game_dir / "natives").string();
  const std::string libs = (data / "shared/libraries").string();
  // Entries are joined with ':' in library order, with the version jar last; the Windows test
  // checks that the separator follows the platform.
  const std::string classpath = libs + "/org/ow2/asm/asm/9.6/asm-9.6.jar:" + libs +
                                "/com/google/guava/guava/32.1.2/guava-32.1.2.jar:" +
                                (data / "shared/versions/1.21.1/1.21.1.jar").string();
  const std::vector<std::string> expected{
      "-Xmx4096M",
      "-Dfile.encoding=UTF-8",
      "-Dstdout.encoding=UTF-8",
      "-Dstderr.encoding=UTF-8",
      "-Dtess.server=play.example.test:25565",
      // the jvm list: the osx, windows and 32-bit arguments do not apply here
      "-Djava.library.path=" + natives,
      "-Djna.tmpdir=" + natives,
      "-Dorg.lwjgl.system.SharedLibraryExtractPath=" + natives,
      "-Dio.netty.native.workdir=" + natives,
      "-Dminecraft.launcher.brand=TessLauncher",
      "-Dminecraft.launcher.version=" + std::string(build_settings::launcher_version()),
      "-cp",
      classpath,
      "-Dlog4j.configurationFile=" + (data / "shared/versions/log-configs/client-1.12.xml").string(),
      "-XX:-UsePerfData",
      "net.minecraft.client.main.Main",
      "--username", "Joueur",
      "--version", "1.21.1",
      "--gameDir", request.game_dir.string(),
      "--assetsDir", (data / "shared/assets").string(),
      "--assetIndex", "17",
      "--uuid", "0123456789abcdef0123456789abcdef",
      "--accessToken", "0",
      "--clientId", "0",
      "--xuid", "0",
      "--userType", "legacy",
      "--versionType", "release",
      // quick play joins the server; demo, custom size and the other quick plays stay out
      "--quickPlayMultiplayer", "play.example.test:25565",
  };
  // ElementsAreArray compares position by position, so a reordered, missing or extra argument
  // fails here.
  EXPECT_THAT(command->arguments, ElementsAreArray(expected));
  EXPECT_EQ(command->program, request.prepared.java);
  EXPECT_EQ(command->working_dir, request.game_dir);
  // The builder itself adds no locale override; use_ascii_data_root adds one, as the last test
  // checks.
  EXPECT_TRUE(command->env_overrides.empty());
  // Building the command also creates the natives folder under the game folder, as a side effect.
  EXPECT_TRUE(std::filesystem::is_directory(request.game_dir / "natives"));
}

TEST(LaunchCommand, WindowsRulesAndSeparatorFollowThePlatform) {
  test::TempDir dir;
  auto request = fixture::request_in(dir.path());
  // Only the platform changes; its last field, ';', is what the classpath must now be joined with,
  // as the count below checks.
  request.platform = platform::Platform{"windows", "x86_64", "windows-x64", "bin/javaw.exe", ';'};
  auto command = build_launch_command(request);
  ASSERT_TRUE(command);
  const auto& args = command->arguments;
  // This heap-dump switch comes only from a Windows rule in the version's JVM list, so finding it
  // shows that rules are matched against the request's platform.
  EXPECT_NE(std::find(args.begin(), args.end(),
                      "-XX:HeapDumpPath=MojangTricksIntelDriversForPerformance_javaw.exe_minecraft.exe.heapdump"),
            args.end());
  auto cp = std::find(args.begin(), args.end(), "-cp");
  ASSERT_NE(cp, args.end());
  // Three classpath entries need exactly two separators.
  EXPECT_EQ(std::count((cp + 1)->begin(), (cp + 1)->end(), ';'), 2);
}

// A version with no quick-play argument falls back to --server and --port, split from the address
// at its colon.
TEST(LaunchCommand, VersionWithoutQuickPlayEndsWithServerAndPort) {
  test::TempDir dir;
  install::VersionJson old;
  old.id = "1.19.2";
  old.type = "release";
  old.main_class = "net.minecraft.client.main.Main";
  // The width argument is guarded by the custom-resolution feature, which this request does not
  // enable, so neither word may appear.
  old.arguments.game = {install::Argument{std::string("--username")}, install::Argument{std::string("${auth_player_name}")},
                        install::Argument{install::ConditionalArgument{
                            {install::Rule{install::RuleAction::Allow, std::nullopt, json::HashMap<bool>{{"has_custom_resolution", true}}}},
                            install::ArgValue{std::vector<std::string>{"--width", "${resolution_width}"}}}}};
  auto request = fixture::request_in(dir.path(), old);
  // The heap size goes straight into the switch: 2048 gives -Xmx2048M.
  request.heap_mb = 2048;
  auto command = build_launch_command(request);
  ASSERT_TRUE(command);
  // No logging section: no logging switch, although a configuration file was given.
  EXPECT_THAT(command->arguments,
              ElementsAreArray(std::vector<std::string>{"-Xmx2048M", "-Dfile.encoding=UTF-8", "-Dstdout.encoding=UTF-8",
                                                        "-Dstderr.encoding=UTF-8", "-Dtess.server=play.example.test:25565",
                                                        "-XX:-UsePerfData", "net.minecraft.client.main.Main", "--username", "Joueur",
                                                        "--server", "play.example.test", "--port", "25565"}));
}

// The real version has a logging section, but a request without a configuration file must drop
// every -Dlog4j switch.
TEST(LaunchCommand, LoggingSwitchNeedsTheConfigurationFile) {
  test::TempDir dir;
  auto request = fixture::request_in(dir.path());
  request.prepared.logging_config.reset();
  auto command = build_launch_command(request);
  ASSERT_TRUE(command);
  for (const auto& arg : command->arguments) EXPECT_FALSE(arg.starts_with("-Dlog4j")) << arg;
}

// A ':' in the data folder would split a classpath entry in two, so building fails and names the
// first library entry that contains it.
TEST(LaunchCommand, ClasspathSeparatorInAFolderNameFailsOnTheFirstEntry) {
  test::TempDir dir;
  const auto data = dir / "a:b";
  auto command = build_launch_command(fixture::request_in(data));
  ASSERT_FALSE(command);
  const auto expected_entry = (data / "shared/libraries/org/ow2/asm/asm/9.6/asm-9.6.jar").string();
  EXPECT_EQ(command.error(),
            CoreError(error::Launch{"the launcher folder contains ':', which Java's classpath cannot hold: " +
                                    expected_entry}));
}

// A plain file at the game folder path makes creating game_dir/natives fail, and the Io error must
// carry the natives path.
TEST(LaunchCommand, NativesFolderThatCannotBeMadeIsAnIoError) {
  test::TempDir dir;
  auto request = fixture::request_in(dir.path());
  std::filesystem::create_directories(request.game_dir.parent_path());
  std::ofstream(request.game_dir) << "a file where the game folder should be";
  auto command = build_launch_command(request);
  ASSERT_FALSE(command);
  const auto* io = command.error().get_if<error::Io>();
  ASSERT_NE(io, nullptr);
  EXPECT_EQ(io->path, request.game_dir / "natives");
}

// java_argument_file quotes each argument, escapes backslashes, quotes and the control characters,
// and writes one argument per line; an empty argument still gets its own quoted line.
TEST(ArgumentFile, Java9AndLaterGetTheArgumentsInAFileOlderRuntimesOnTheCommandLine) {
  LaunchCommand command;
  command.program = "/java";
  command.arguments = {"-Xmx2G", "C:\\Jeux \"Tessaly\"", "a\nb\tc\rd\fe", "", "--accessToken", "secret"};
  EXPECT_EQ(java_argument_file(command.arguments),
            "\"-Xmx2G\"\n\"C:\\\\Jeux \\\"Tessaly\\\"\"\n\"a\\nb\\tc\\rd\\fe\"\n\"\"\n\"--accessToken\"\n\"secret\"\n");

  // Runtime 8 keeps the arguments inline; runtime 17 replaces them with a single @path argument
  // and carries the file text separately.
  const LaunchCommand old = with_argument_file(command, 8);
  EXPECT_EQ(old.arguments, command.arguments);
  EXPECT_EQ(old.argument_file, std::nullopt);
  const LaunchCommand current = with_argument_file(command, 17);
  EXPECT_EQ(current.arguments, std::vector<std::string>{"@" + platform::passed_file_path()});
  EXPECT_EQ(current.argument_file, java_argument_file(command.arguments));
}

// Substitution is a single pass: a value that looks like a placeholder stays as it is, unknown
// names stay as written, and an unclosed ${ is copied unchanged.
TEST(Placeholders, FilledOnceAndUnknownOnesKept) {
  const Placeholders values{{"auth_player_name", "${auth_access_token}"}, {"auth_access_token", "secret"},
                            {"a", "1"}, {"b", "2"}};
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"${a}-${b}", "1-2"},
      {"${width}", "${width}"},
      {"x${a}${a}y", "x11y"},
      // a value is never read again for placeholders
      {"--username=${auth_player_name}", "--username=${auth_access_token}"},
      {"${a${b}", "${a2"},
      {"${a", "${a"},
      {"", ""},
      {"plain", "plain"},
  };
  // The input text is streamed on failure to show which case broke.
  for (const auto& c : cases) EXPECT_EQ(substitute_placeholders(c.text, values), c.expected) << c.text;
}

// Only a features map naming is_quick_play_multiplayer counts, whatever its boolean value; a rule
// with no features, one naming another feature, or a plain string equal to the name does not.
TEST(QuickPlay, OnlyARuleNamingTheFeatureCounts) {
  using install::Argument;
  using install::ConditionalArgument;
  using install::Rule;
  // Builds one allow-rule conditional argument in which only the features map varies.
  auto conditional = [](std::optional<json::HashMap<bool>> features) {
    return Argument{ConditionalArgument{{Rule{install::RuleAction::Allow, std::nullopt, std::move(features)}},
                                        install::ArgValue{std::string("--quickPlayMultiplayer")}}};
  };
  EXPECT_TRUE(uses_quick_play_multiplayer({conditional(json::HashMap<bool>{{"is_quick_play_multiplayer", false}})}));
  EXPECT_FALSE(uses_quick_play_multiplayer({conditional(std::nullopt)}));
  EXPECT_FALSE(uses_quick_play_multiplayer({conditional(json::HashMap<bool>{{"is_demo_user", true}})}));
  EXPECT_FALSE(uses_quick_play_multiplayer({Argument{std::string("is_quick_play_multiplayer")}}));
}

// LC_ALL=C.UTF-8 is added only when the data root has non-ASCII bytes and the locale in effect is
// not UTF-8; the arguments and the program stay untouched.
TEST(AsciiDataRoot, NonAsciiFolderGetsAUtf8LocaleOnlyWhenMissing) {
  // Turns a map into an environment lookup that answers std::nullopt for unset names.
  auto env_of = [](std::map<std::string, std::string> vars) -> platform::EnvLookup {
    return [vars](std::string_view name) -> std::optional<std::string> {
      auto it = vars.find(std::string(name));
      return it == vars.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
  };
  LaunchCommand command{"/opt/java/bin/java", {"-cp", "/home/zoé/x.jar"}, "/home/zoé/instances/survie", {}, std::nullopt};
  const std::vector<platform::EnvVar> utf8{{"LC_ALL", "C.UTF-8"}};

  auto changed = use_ascii_data_root(command, "/home/zoé/TessLauncher", env_of({{"LANG", "C"}}));
  EXPECT_EQ(changed.arguments, command.arguments);
  EXPECT_EQ(changed.program, command.program);
  ASSERT_EQ(changed.env_overrides.size(), 1u);
  EXPECT_EQ(changed.env_overrides[0].name, "LC_ALL");
  EXPECT_EQ(changed.env_overrides[0].value, "C.UTF-8");

  // A UTF-8 locale already suffices, whether spelled 'UTF-8' or 'utf8'.
  EXPECT_TRUE(use_ascii_data_root(command, "/home/zoé/TessLauncher", env_of({{"LANG", "fr_FR.UTF-8"}})).env_overrides.empty());
  EXPECT_TRUE(use_ascii_data_root(command, "/home/zoé/TessLauncher", env_of({{"LC_ALL", "fr_FR.utf8"}, {"LANG", "C"}}))
                  .env_overrides.empty());
  // LC_ALL decides before LANG.
  EXPECT_EQ(use_ascii_data_root(command, "/home/zoé/TessLauncher", env_of({{"LC_ALL", "C"}, {"LANG", "fr_FR.UTF-8"}}))
                .env_overrides.size(),
            1u);
  // An ASCII data root needs no override, even with no locale set at all.
  EXPECT_TRUE(use_ascii_data_root(command, "/home/zoe/TessLauncher", env_of({})).env_overrides.empty());
}

}  // namespace
}  // namespace tess::launch
