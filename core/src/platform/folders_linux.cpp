#include "platform/folders.hpp"

#include <cstdlib>

namespace tess::platform {

namespace {

std::optional<std::filesystem::path> absolute_var(const EnvLookup& env, std::string_view name) {
  std::optional<std::string> value = env(name);
  if (!value || value->empty()) return std::nullopt;
  std::filesystem::path p(*value);
  if (!p.is_absolute()) return std::nullopt;
  return p;
}

std::optional<std::filesystem::path> xdg_folder(const EnvLookup& env, std::string_view var,
                                                const std::filesystem::path& under_home) {
  if (auto p = absolute_var(env, var)) return p;
  if (auto home = home_folder(env)) return *home / under_home;
  return std::nullopt;
}

std::optional<std::filesystem::path> below(const std::optional<std::filesystem::path>& base,
                                           std::string_view name) {
  if (!base) return std::nullopt;
  return *base / name;
}

}  // namespace

EnvLookup process_env() {
  return [](std::string_view name) -> std::optional<std::string> {
    // getenv is safe here: the launcher never changes its own environment.
    const char* v = std::getenv(std::string(name).c_str());
    if (v == nullptr) return std::nullopt;
    return std::string(v);
  };
}

std::optional<std::filesystem::path> home_folder(const EnvLookup& env) { return absolute_var(env, "HOME"); }

std::optional<std::filesystem::path> data_home(const EnvLookup& env) {
  return xdg_folder(env, "XDG_DATA_HOME", ".local/share");
}

std::optional<std::filesystem::path> cache_home(const EnvLookup& env) {
  return xdg_folder(env, "XDG_CACHE_HOME", ".cache");
}

AppFolders app_folders(const EnvLookup& env) {
  AppFolders f;
  f.data = below(data_home(env), kAppIdentifier);
  f.local_data = f.data;
  f.cache = below(cache_home(env), kAppIdentifier);
  f.logs = below(f.local_data, "logs");
  return f;
}

}  // namespace tess::platform
