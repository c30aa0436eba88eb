#include "fs/data_dir.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

#include "fs/private_folder.hpp"
#include "fs/read_file.hpp"
#include "fs/safe_path.hpp"
#include "fs/temporary.hpp"

namespace tess::fs {

namespace {

constexpr std::string_view kInstanceRecord = "instance.json";
constexpr std::string_view kPlayerMods = "mods.json";
constexpr std::string_view kModsLock = "mods.lock.json";
constexpr std::string_view kModsPending = "mods.pending";
constexpr std::array<std::string_view, 4> kInstanceOwnFiles{kInstanceRecord, kPlayerMods, kModsLock, kModsPending};

bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// The name Windows opens for `name`: it drops trailing dots and spaces, so "mods.json. " is mods.json.
std::string_view as_windows_opens(std::string_view name) {
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.remove_suffix(1);
  return name;
}

// Whether `name` has the form of a short name that Windows may give `own` on a volume that keeps them:
// its first two letters, then up to six more characters ending in "~" and digits, then the first three
// letters of `own`'s extension (MODS~1.JSO or MO1A2B~1.JSO for mods.json, MODSLO~1.JSO for mods.lock.json).
bool may_be_short_name_of(std::string_view name, std::string_view own) {
  const std::size_t dot = name.rfind('.');
  const std::size_t tilde = name.rfind('~', dot);
  if (dot == std::string_view::npos || dot > 8 || tilde == std::string_view::npos || tilde < 2 || tilde + 1 == dot) {
    return false;
  }
  const std::string_view digits = name.substr(tilde + 1, dot - tilde - 1);
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  const std::string_view own_extension = own.substr(own.rfind('.') + 1).substr(0, 3);
  return same_ignoring_ascii_case(name.substr(0, 2), own.substr(0, 2)) &&
         same_ignoring_ascii_case(name.substr(dot + 1), own_extension);
}

bool is_ascii(char c) { return static_cast<unsigned char>(c) < 0x80; }

// The most ASCII characters that one other character may fold or decompose into ("ﬃ" is "ffi").
constexpr std::size_t kLongestFolding = 3;

// Whether `name`, which holds characters outside ASCII, may be `own` on a volume that folds them. File
// systems fold those characters each its own way (ext4's case folding with its normalisation, which some
// kernels let ignore zero-width code points; the upcase tables of exFAT and NTFS; vfat's code pages), so
// no single folding is theirs: every such character here may stand for up to three ASCII characters, or
// for none ("ſ" for "s", the Kelvin sign for "k", "ﬆ" for "st", a zero-width space for nothing), and the
// ASCII characters must be there in their order, in either case.
bool may_fold_to(std::string_view name, std::string_view own) {
  // reached[j]: the characters of the name read so far may spell the first j characters of `own`.
  std::vector<bool> reached(own.size() + 1, false);
  reached[0] = true;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) == 0x80) continue;  // the rest of a character already read
    std::vector<bool> next(own.size() + 1, false);
    for (std::size_t j = 0; j <= own.size(); ++j) {
      if (!reached[j]) continue;
      if (is_ascii(c)) {
        if (j < own.size() && same_ignoring_ascii_case(own.substr(j, 1), std::string_view(&c, 1))) next[j + 1] = true;
      } else {
        for (std::size_t w = 0; w <= kLongestFolding && j + w <= own.size(); ++w) next[j + w] = true;
      }
    }
    reached = std::move(next);
  }
  return reached[own.size()];
}

Result<path> under(const path& folder, std::string_view name, std::string_view what) {
  if (Status ok = check_path_component(name, what); !ok) return fail(ok.error());
  return folder / name;
}

Result<path> in_instance(const path& data, std::string_view mode_id, std::string_view file) {
  Result<path> dir = instance_dir(data, mode_id);
  if (dir) *dir /= file;
  return dir;
}

Result<path> in_version(const path& data, std::string_view version, std::string_view extension) {
  Result<path> file = version_dir(data, version);
  if (file) {
    *file /= version;
    *file += extension;
  }
  return file;
}

bool is_blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; });
}

}  // namespace

std::optional<path> default_data_dir(const platform::EnvLookup& env) {
  std::optional<path> home = platform::data_home(env);
  if (!home) return std::nullopt;
  return *home / kDataDirName;
}

std::optional<path> default_data_dir() { return default_data_dir(platform::process_env()); }

Status prepare_data_dir(const path& data) {
  std::error_code ec;
  std::filesystem::create_directories(data, ec);
  if (ec) return fail(io_error(data, ec));
  keep_folder_to_owner(data);
  std::filesystem::directory_iterator it(data, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::error_code type_ec;
    if (std::filesystem::is_regular_file(it->symlink_status(type_ec)) && !type_ec) keep_to_owner(it->path());
  }
  remove_stale_temporaries(data);
  return {};
}

path config_file(const path& data) { return data / "config.json"; }
path accounts_file(const path& data) { return data / "accounts.json"; }
path secrets_file(const path& data) { return data / "secrets.bin"; }
path running_file(const path& data) { return data / "running.json"; }
path modes_cache_file(const path& data) { return data / "cache" / "modes.json"; }
path art_cache_dir(const path& data) { return data / "cache" / "art"; }
path modrinth_cache_dir(const path& data) { return data / "cache" / "modrinth"; }
path shared_options_file(const path& data) { return data / "shared" / "options.txt"; }
path java_runtimes_dir(const path& data) { return data / "shared" / "java"; }
path assets_dir(const path& data) { return data / "shared" / "assets"; }
path libraries_dir(const path& data) { return data / "shared" / "libraries"; }
path versions_dir(const path& data) { return data / "shared" / "versions"; }
path instances_dir(const path& data) { return data / "instances"; }

Result<path> java_runtime_dir(const path& data, std::string_view component) {
  return under(java_runtimes_dir(data), component, "Java component");
}

Result<path> version_dir(const path& data, std::string_view version) {
  return under(versions_dir(data), version, "game version");
}

Result<path> version_json_file(const path& data, std::string_view version) {
  return in_version(data, version, ".json");
}

Result<path> client_jar_file(const path& data, std::string_view version) {
  return in_version(data, version, ".jar");
}

Result<path> instance_dir(const path& data, std::string_view mode_id) {
  return under(instances_dir(data), mode_id, "mode id");
}

Result<path> instance_record_file(const path& data, std::string_view mode_id) {
  return in_instance(data, mode_id, kInstanceRecord);
}
Result<path> instance_mods_dir(const path& data, std::string_view mode_id) {
  return in_instance(data, mode_id, "mods");
}
Result<path> player_mods_file(const path& data, std::string_view mode_id) {
  return in_instance(data, mode_id, kPlayerMods);
}
Result<path> mods_lock_file(const path& data, std::string_view mode_id) {
  return in_instance(data, mode_id, kModsLock);
}
Result<path> mods_pending_file(const path& data, std::string_view mode_id) {
  return in_instance(data, mode_id, kModsPending);
}

bool is_instance_own_file(const path& relative) {
  const path normal = relative.lexically_normal();
  if (normal.empty()) return false;
  const std::string first = normal.begin()->generic_string();
  const std::string_view name = as_windows_opens(first);
  const bool folds = std::any_of(name.begin(), name.end(), [](char c) { return !is_ascii(c); });
  return std::any_of(kInstanceOwnFiles.begin(), kInstanceOwnFiles.end(), [&](std::string_view own) {
    return folds ? may_fold_to(name, own) : same_ignoring_ascii_case(name, own) || may_be_short_name_of(name, own);
  });
}

std::optional<path> installed_java_executable(const path& data, std::string_view component,
                                              const platform::Platform& platform) {
  Result<path> runtime = java_runtime_dir(data, component);
  if (!runtime) return std::nullopt;
  Result<std::string> marker = read_file(*runtime / ".version");
  if (!marker || is_blank(*marker)) return std::nullopt;
  path exe = *runtime / platform.java_executable;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(exe, ec)) return std::nullopt;
  return exe;
}

}  // namespace tess::fs
