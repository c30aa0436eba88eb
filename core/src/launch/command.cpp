/*
 * Builds the game's start command from a launch request. It joins the classpath, fills the
 * placeholder table, expands the version's JVM and game argument templates through
 * substitute_placeholders, and puts them around the launcher's own fixed options.
 * with_argument_file can then move the finished argument list into a Java argument file, which
 * java_argument_file formats. build_launch_command must run first because it creates the natives
 * folder, whose path is one of the placeholder values.
 */
#include "launch/command.hpp"

#include <fmt/format.h>

#include <system_error>
#include <variant>

#include "fs/data_dir.hpp"

namespace tess::launch {

namespace {

// Unlike Uuid::to_string, this gives the 32 lower-case hex digits with no hyphens, two per byte in
// byte order.
std::string hex_uuid(const json::Uuid& uuid) {
  std::string out;
  out.reserve(32);
  for (std::uint8_t b : uuid.bytes()) out += fmt::format("{:02x}", b);
  return out;
}

Result<std::string> joined_classpath(const LaunchRequest& request) {
  const char sep = request.platform.classpath_separator;
  std::vector<std::filesystem::path> entries = request.prepared.classpath;
  // The client jar always goes last, after every library entry.
  entries.push_back(request.prepared.client_jar);
  std::string joined;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::string text = entries[i].string();
    // An entry holding the separator would split into two entries when Java reads the joined text.
    // For example, with ':' the path "/a:b/lib.jar" is refused instead of being joined.
    if (text.find(sep) != std::string::npos) {
      return fail(error::Launch{
          fmt::format("the launcher folder contains '{}', which Java's classpath cannot hold: {}", sep, text)});
    }
    if (i > 0) joined += sep;
    joined += text;
  }
  return joined;
}

Placeholders placeholder_values(const LaunchRequest& request, const std::filesystem::path& natives,
                                std::string classpath) {
  const auto& id = request.identity;
  // Used for quickPlayMultiplayer, in host:port form, for example "play.example:25565".
  std::string server = fmt::format("{}:{}", request.server.host, request.server.port);
  return Placeholders{
      {"auth_player_name", id.name},
      {"version_name", request.prepared.version.id},
      {"game_directory", request.game_dir.string()},
      {"assets_root", fs::assets_dir(request.data_dir).string()},
      {"assets_index_name", request.prepared.version.asset_index.id},
      {"auth_uuid", hex_uuid(id.uuid)},
      {"auth_access_token", id.access_token},
      {"clientid", id.client_id},
      {"auth_xuid", id.xuid},
      {"user_type", id.user_type},
      {"version_type", request.prepared.version.type},
      {"natives_directory", natives.string()},
      {"launcher_name", std::string(kLauncherName)},
      {"launcher_version", request.launcher_version},
      {"classpath", std::move(classpath)},
      {"library_directory", fs::libraries_dir(request.data_dir).string()},
      {"classpath_separator", std::string(1, request.platform.classpath_separator)},
      {"quickPlayMultiplayer", server},
      {"resolution_width", "1280"},
      {"resolution_height", "720"},
  };
}

// The logging switch: its "${path}" is the configuration file; nothing else in it is filled.
std::optional<std::string> logging_argument(const LaunchRequest& request) {
  const auto& logging = request.prepared.version.logging;
  // All three must be present: the version's logging section, its client part and the prepared
  // configuration file. If any is missing, no switch is added.
  if (!logging || !logging->client || !request.prepared.logging_config) return std::nullopt;
  return substitute_placeholders(logging->client->argument, Placeholders{{"path", request.prepared.logging_config->string()}});
}

}  // namespace

// Example: "${a${b}" with only b known. The name "a${b" is not found, so "${" is kept and the scan
// resumes at index 2. It then finds "${b}" and gives "${ax" when b is "x". A "${" with no closing
// brace, and everything after it, is copied unchanged.
std::string substitute_placeholders(std::string_view text, const Placeholders& values) {
  // One pass from left to right: the text after a replaced value is scanned, the value itself never is.
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t open = text.find("${", at);
    if (open == std::string_view::npos) break;
    std::size_t close = text.find('}', open + 2);
    if (close == std::string_view::npos) break;
    out.append(text.substr(at, open - at));
    auto it = values.find(text.substr(open + 2, close - open - 2));
    if (it != values.end()) {
      out += it->second;
      at = close + 1;
    } else {
      // Unknown: keep the "${" and look for the next placeholder right after it, so "${a${b}" still fills b.
      out += "${";
      at = open + 2;
    }
  }
  out.append(text.substr(at));
  return out;
}

std::vector<std::string> expand_arguments(const std::vector<install::Argument>& arguments,
                                          const platform::Platform& platform,
                                          const routines::LaunchFeatures& features, const Placeholders& values) {
  std::vector<std::string> out;
  for (const auto& argument : arguments) {
    // A plain argument is always kept. A conditional one is kept only when its rules allow the
    // platform and features, and then each of its values is added in order.
    if (const auto* plain = std::get_if<std::string>(&argument.value)) {
      out.push_back(substitute_placeholders(*plain, values));
      continue;
    }
    const auto& conditional = std::get<install::ConditionalArgument>(argument.value);
    if (!routines::rules_allow(conditional.rules, platform, features)) continue;
    if (const auto* one = std::get_if<std::string>(&conditional.value.value)) {
      out.push_back(substitute_placeholders(*one, values));
    } else {
      for (const auto& each : std::get<std::vector<std::string>>(conditional.value.value)) {
        out.push_back(substitute_placeholders(each, values));
      }
    }
  }
  return out;
}

bool uses_quick_play_multiplayer(const std::vector<install::Argument>& game_arguments) {
  for (const auto& argument : game_arguments) {
    const auto* conditional = std::get_if<install::ConditionalArgument>(&argument.value);
    if (conditional == nullptr) continue;
    for (const auto& rule : conditional->rules) {
      // Only the feature's presence in a rule counts, not the value the rule asks for, and plain
      // arguments are never looked at.
      if (rule.features && rule.features->contains("is_quick_play_multiplayer")) return true;
    }
  }
  return false;
}

Result<LaunchCommand> build_launch_command(const LaunchRequest& request) {
  std::filesystem::path natives = request.game_dir / "natives";
  std::error_code ec;
  // The error_code overload reports failure through ec instead of throwing. A folder that already
  // exists is not an error.
  std::filesystem::create_directories(natives, ec);
  if (ec) return fail(io_error(natives, ec));

  auto classpath = joined_classpath(request);
  if (!classpath) return fail(classpath.error());

  const auto& version = request.prepared.version;
  routines::LaunchFeatures features;
  // This has to be known before expansion, because it both selects the quick-play conditional
  // arguments and decides below whether --server and --port are added.
  features.is_quick_play_multiplayer = uses_quick_play_multiplayer(version.arguments.game);
  Placeholders values = placeholder_values(request, natives, std::move(*classpath));

  const auto& server = request.server;
  // The launcher's own options come before the version's JVM arguments.
  std::vector<std::string> args{
      fmt::format("-Xmx{}M", request.heap_mb),
      "-Dfile.encoding=UTF-8",
      "-Dstdout.encoding=UTF-8",
      "-Dstderr.encoding=UTF-8",
      fmt::format("-Dtess.server={}:{}", server.host, server.port),
  };
  for (auto& a : expand_arguments(version.arguments.jvm, request.platform, features, values)) args.push_back(std::move(a));
  if (auto logging = logging_argument(request)) args.push_back(std::move(*logging));
  // The JVM's performance-data file (/tmp/hsperfdata_<user>/<pid>) would keep the whole command line, access
  // token included, on disk for as long as the game runs and after it is killed. Last among the options, so
  // that no option of the version turns it back on.
  args.push_back("-XX:-UsePerfData");
  args.push_back(version.main_class);
  for (auto& a : expand_arguments(version.arguments.game, request.platform, features, values)) args.push_back(std::move(a));
  if (!features.is_quick_play_multiplayer) {
    // Without quick-play arguments, the server is passed as separate flag and value arguments
    // after the version's game arguments.
    args.insert(args.end(), {"--server", server.host, "--port", std::to_string(server.port)});
  }
  // The program is the prepared Java executable, run in the game folder. No environment overrides
  // are set and there is no argument file yet.
  return LaunchCommand{request.prepared.java, std::move(args), request.game_dir, {}, std::nullopt};
}

LaunchCommand with_argument_file(LaunchCommand command, std::uint32_t java_major_version) {
  constexpr std::uint32_t kFirstWithArgumentFiles = 9;
  // A major version of 0, which is how an unknown runtime comes through, is also below 9 and keeps
  // its command line.
  if (java_major_version < kFirstWithArgumentFiles) return command;
  command.argument_file = java_argument_file(command.arguments);
  // The whole list, main class and game arguments included, is replaced by one "@" argument naming
  // the file path from the platform layer.
  command.arguments = {"@" + platform::passed_file_path()};
  return command;
}

// Each argument becomes one quoted line, and characters not listed below are copied as they are,
// including spaces. For example, a "b" becomes "a \"b\"" on its own line. An empty list gives
// empty text.
std::string java_argument_file(const std::vector<std::string>& arguments) {
  std::string out;
  for (const std::string& argument : arguments) {
    out += '"';
    for (char c : argument) {
      switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\f': out += "\\f"; break;
        default: out += c;
      }
    }
    out += "\"\n";
  }
  return out;
}

}  // namespace tess::launch
